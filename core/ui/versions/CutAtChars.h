#pragma once

#include <cstdint>

namespace kv {

// Bytes of the longest start of a UTF-8 text that holds at most maxChars
// user-perceived characters and at most maxBytes bytes, never splitting one:
// a base keeps its combining marks, variation selectors, skin tones, joined
// sequences, tags and the second half of a flag. *cut (when given) tells
// whether the answer is shorter than the text. Reads only `length` bytes.
uint32_t utf8CutAtChars(const char* text, uint32_t length, int32_t maxChars, uint32_t maxBytes, uint8_t* cut);

}  // namespace kv
