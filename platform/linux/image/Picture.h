#pragma once

// Pictures from memory for the renderer's textures and the library's
// thumbnails: PNG or JPEG, told apart by their first bytes.

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

// Largest side of a picture decoded for drawing.
constexpr uint32_t kPictureMaxSide = 8192;

// Blue, green, red, alpha rows from the top, with alpha premultiplied when
// asked. False for bytes no decoder here reads, broken or truncated pictures,
// and sides of 0 or beyond kPictureMaxSide; the out values are then untouched
// but for pixels, which is emptied.
bool decodePicture(const uint8_t* data, uint32_t length, bool premultiplied, Array<uint8_t>* pixels, uint32_t* width,
                   uint32_t* height);
// The same with the largest side given and a reason on failure.
bool decodePictureWithin(const uint8_t* data, uint32_t length, bool premultiplied, uint32_t maxSide,
                         Array<uint8_t>* pixels, uint32_t* width, uint32_t* height, char* error, uint32_t errorSize);
// A whole PNG of the pixels (straight alpha) in out.
bool encodePngToMemory(const uint8_t* bgra, uint32_t width, uint32_t height, Array<uint8_t>* out);

}  // namespace kv
