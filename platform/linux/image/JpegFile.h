#pragma once

// JPEG pictures decoded to blue, green, red, alpha rows from the top.

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

// Memory the decoder may take for its own work (coefficients of a
// progressive picture, buffers), beside the pixels it writes.
constexpr uint64_t kJpegWorkMemory = 512ull << 20;

bool isJpeg(const uint8_t* bytes, uint64_t length);
// False with a reason in error (when given) on a picture that is not a whole
// JPEG, or whose sides are 0 or larger than maxSide.
bool decodeJpeg(const uint8_t* bytes, uint64_t length, uint32_t maxSide, Array<uint8_t>* bgra, int32_t* width,
                int32_t* height, char* error, uint32_t errorSize);

}  // namespace kv
