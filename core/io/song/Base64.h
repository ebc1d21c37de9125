#pragma once

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

// Standard base64 (alphabet A-Z a-z 0-9 + /, "=" padding, no line breaks).

// Appends the encoding of the bytes to out; adds no NUL.
void base64Encode(const uint8_t* bytes, uint64_t length, Array<char>* out);

// Decodes the text (up to its NUL) into out; answers the number of bytes
// written, or -1 for a length that is not a multiple of 4, a character
// outside the alphabet, or a buffer too small.
int64_t base64Decode(const char* text, uint8_t* out, uint64_t capacity);

// Bytes a text of that many characters decodes to at most.
inline uint64_t base64DecodedBound(uint64_t textLength) { return textLength / 4 * 3; }

}  // namespace kv
