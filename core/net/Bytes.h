#pragma once

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

// Builds little-endian byte records (live-session messages, the song image).
// An Array of bytes: init with an allocator (null = default), free when done;
// a failed growth is fatal like any Array's.
struct ByteWriter : Array<uint8_t> {
    void append(const void* bytes, uint32_t n);
    void writeU8(uint8_t value);
    void writeU16(uint16_t value);
    void writeU32(uint32_t value);
    void writeU64(uint64_t value);
    void writeI32(int32_t value) { writeU32(uint32_t(value)); }
    void writeI64(int64_t value) { writeU64(uint64_t(value)); }
    void writeF64(double value);  // the IEEE-754 bits
    // A whole fixed-size text field: the text (null = empty) cut at a UTF-8
    // character boundary to at most size - 1 bytes, then zeros up to size.
    void writeFixedText(const char* text, uint32_t size);
    // Variable text: a u32 length, then the bytes without a terminator.
    void writeText(const char* text, uint32_t length);
};

// Takes such a record apart without ever reading past its end. The first read
// that does not fit clears `ok`, and from then on every read yields zeros (or
// null), so a record can be read whole and `ok` tested once at the end. Code
// that sizes or allocates by a value read tests `ok` first.
struct ByteReader {
    const uint8_t* data;
    uint64_t size;
    uint64_t position;
    uint8_t ok;

    static ByteReader over(const void* bytes, uint64_t size);

    uint64_t remaining() const { return size - position; }

    // The next n bytes in place, position moved past them; null (ok cleared)
    // when they are not all there.
    const uint8_t* take(uint64_t n);
    // Copies the next n bytes; when they are not all there, clears ok,
    // zero-fills out, leaves the position and answers false.
    bool readBytes(void* out, uint64_t n);
    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    uint64_t readU64();
    int32_t readI32() { return int32_t(readU32()); }
    int64_t readI64() { return int64_t(readU64()); }
    double readF64();
    // A fixed-size text field of size bytes; its last byte is forced to 0 so
    // the text is always terminated.
    bool readFixedText(char* out, uint32_t size);
    // Variable text written by writeText: the bytes in place (not terminated)
    // and their count; null with length 0 when the record ends early.
    const char* takeText(uint32_t* length);
};

}  // namespace kv
