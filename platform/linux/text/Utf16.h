#pragma once

// UTF-8 to UTF-16 and back for the few places that want UTF-16. Malformed
// input is never refused: bad sequences and lone surrogates become U+FFFD.

#include <cstdint>
#include <string>

namespace kv {

// Stops at the first NUL byte.
std::u16string widen(const char* text);
// Exactly length bytes, NUL bytes included.
std::u16string widenBytes(const char* bytes, uint32_t length);
// Exactly length units, NUL units included.
std::string narrow(const char16_t* units, uint32_t length);

// One code point from bytes[*at, length), moving *at past it; a malformed
// sequence gives U+FFFD and moves past its longest valid prefix (at least one byte).
uint32_t nextCodePoint(const uint8_t* bytes, uint32_t length, uint32_t* at);

}  // namespace kv
