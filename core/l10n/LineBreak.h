#pragma once

#include <cstdint>

namespace kv {

// Code point at text[position] and its byte length (when outLength is not
// null). A stray or invalid byte, or a sequence cut short by end, answers the
// byte value itself with length 1.
uint32_t utf8Decode(const char* text, uint32_t position, uint32_t end, uint32_t* outLength);

// End of the unbreakable unit that starts at position: a word up to a space,
// NUL or the stop byte (0 for none), or one CJK character with the closing
// punctuation that may not start a line; opening marks stick to what follows.
uint32_t wordEnd(const char* text, uint32_t position, uint32_t end, char stop);

// Characters that may not begin a line (closing punctuation, small kana).
bool isNoBreakBefore(uint32_t codePoint);

}  // namespace kv
