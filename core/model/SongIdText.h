#pragma once

#include <cstdint>

namespace kv {

// The text form of a song id: 36 characters, the 16 bytes in order as
// upper-case hexadecimal pairs with a '-' before bytes 4, 6, 8 and 10.
constexpr uint32_t kSongIdTextLength = 36;

// Writes the 36 characters and a NUL (out holds at least 37 bytes).
void songIdText(const uint8_t id[16], char out[37]);

// Reads the text form (digits of either case); false when the text is not one,
// and then out may hold the bytes read before the fault.
bool parseSongId(const char* text, uint8_t out[16]);

}  // namespace kv
