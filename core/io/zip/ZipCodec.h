#pragma once

#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

// Raw deflate (no zlib header or trailer) as ZIP entries carry it. The zlib
// state is taken from the allocator once and reused for every entry.
struct ZipCompressor {
    Allocator* allocator;
    void* stream;  // z_stream

    // False when the state cannot be allocated.
    bool init(Allocator* a, int level);
    // Deflates size bytes into out. True, with the compressed length in
    // *written, only when the whole stream fits in room bytes: a caller that
    // passes room = size - 1 learns at once whether deflating pays.
    bool compress(const void* data, uint64_t size, void* out, uint64_t room, uint64_t* written);
    void free();
};

struct ZipInflater {
    Allocator* allocator;
    void* stream;  // z_stream, made on first use

    void init(Allocator* a);
    // Inflates a raw deflate stream into exactly outSize bytes. False when the
    // stream is broken or cut short, or when it holds more or fewer bytes than
    // outSize: a stream never writes past out.
    bool inflateExact(const void* data, uint64_t size, void* out, uint64_t outSize);
    void free();
};

// An entry's data, stored (method 0) or deflated (8), decoded into exactly
// size bytes at out, whose CRC-32 must be crc. Stored data may already stand
// at out. False for any other method and any mismatch.
bool zipDecode(uint16_t method, const void* data, uint64_t dataSize, void* out, uint64_t size, uint32_t crc,
               ZipInflater* inflater);

// CRC-32 as ZIP uses it; continue a running value by passing it as crc.
uint32_t zipCrc32(const void* data, uint64_t size, uint32_t crc = 0);

}  // namespace kv
