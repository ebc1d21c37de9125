#pragma once

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

// The byte forms of a Guitar Pro 5 file, appended to a byte array: the
// writing side of the reader's primitives (GpReader.h). Little-endian; texts
// go out as Latin-1, one byte per character.

constexpr uint32_t kGpPrefixedTextChars = 255;
constexpr uint32_t kGpLyricsChars = 8192;

void gpPutByte(Array<uint8_t>* out, uint32_t value);
void gpPutShort(Array<uint8_t>* out, int32_t value);
void gpPutInt(Array<uint8_t>* out, int32_t value);
void gpPutRepeated(Array<uint8_t>* out, uint8_t value, uint32_t n);

// One character of UTF-8 text as a Latin-1 byte: the flat and sharp signs
// become 'b' and '#', anything past U+00FF '?'. Answers the byte and sets
// *length to the bytes the character takes (a stray byte is one character).
uint8_t gpLatin1Char(const char* text, uint32_t at, uint32_t end, uint32_t* length);

// Appends the Latin-1 form of at most maxChars characters of text (null is
// empty); answers how many it wrote.
uint32_t gpPutLatin1(Array<uint8_t>* out, const char* text, uint32_t maxChars);

// Byte n, the n characters (n at most width), zero bytes to fill the field.
void writeGpFixedField(Array<uint8_t>* out, const char* text, uint32_t width);
// Int n + 1, byte n, the n characters; n at most 255.
void writeGpPrefixedText(Array<uint8_t>* out, const char* text);
// Int n, the n characters (the lyrics form); n at most 8192.
void writeGpLengthText(Array<uint8_t>* out, const char* text);

}  // namespace kv
