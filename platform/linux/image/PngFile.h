#pragma once

// PNG pictures as blue, green, red, alpha rows from the top.

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

// Largest picture side accepted on reading; larger declared sizes are refused
// before any pixel memory is taken.
constexpr uint32_t kPngMaxSide = 16384;
constexpr uint64_t kPngMaxPixels = uint64_t(1) << 26;  // 256 MiB of pixels

bool encodePng(const uint8_t* bgra, int32_t width, int32_t height, Array<uint8_t>* out);
bool writePngFile(const char* path, const uint8_t* bgra, int32_t width, int32_t height);
// False with a reason in error (when given) on anything that is not a whole PNG.
bool decodePng(const uint8_t* bytes, uint64_t length, Array<uint8_t>* bgra, int32_t* width, int32_t* height,
               char* error, uint32_t errorSize);
bool readPngFile(const char* path, Array<uint8_t>* bgra, int32_t* width, int32_t* height);

}  // namespace kv
