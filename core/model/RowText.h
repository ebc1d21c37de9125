#pragma once

#include <cstdint>

namespace kv {

// Text fields of rows: UTF-8, terminated inside their fixed width and
// zero-filled behind the terminator.

// Bytes of `text` (length bytes) kept in a field of `width` bytes: all of it
// when it fits beside the terminator, else the longest start of at most
// width - 1 bytes that does not split a character.
uint32_t rowTextCut(const char* text, uint64_t length, uint32_t width);

// Zero the field and copy the text cut as above; null counts as empty.
void setRowText(char* field, uint32_t width, const char* text);
void setRowText(char* field, uint32_t width, const char* text, uint64_t length);

// Bytes before the terminator; `width` when there is none.
uint32_t rowTextLength(const char* field, uint32_t width);

// A terminator lies inside the field.
bool isRowTextTerminated(const char* field, uint32_t width);

// Terminated, and every byte after the terminator is zero.
bool isRowTextZeroFilled(const char* field, uint32_t width);

// Every byte of a range is zero (reserved bytes).
bool isAllZero(const void* bytes, uint64_t length);

template <uint32_t N>
inline void setRowText(char (&field)[N], const char* text) {
    setRowText(field, N, text);
}

}  // namespace kv
