#pragma once

#include <cstdint>

#include "core/base/Allocator.h"

struct z_stream_s;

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
    // The stream, made on first use and reset for a new entry; null when
    // it cannot be made.
    z_stream_s* ready();
    void free();
};

// A block that an entry is decoded into, grown as the data comes rather than
// taken at the size an archive claims. capacity counts one spare byte behind
// the data for a terminating zero. Sized blocks (allocSized) or plain blocks
// of alignment 16 freed with their capacity.
struct ZipOutBlock {
    Allocator* allocator;
    bool sized;
    uint8_t* bytes;
    uint64_t capacity;
    uint64_t produced;  // bytes decoded, also when decoding failed

    // The block grown to n bytes, the first keep bytes kept; false when
    // memory runs out (the old block stays).
    bool grow(uint64_t n, uint64_t keep);
    void free();
};

// An entry's data decoded into exactly size bytes of a new block, followed by
// a zero byte, its CRC-32 checked. Deflated data fills a block that starts
// from a guess bounded by the compressed size and grows fourfold while the
// stream goes on, so a false size in a small archive takes no memory. False,
// the block freed, for another method and any mismatch.
bool zipDecodeToBlock(uint16_t method, const void* data, uint64_t dataSize, uint64_t size, uint32_t crc,
                      ZipInflater* inflater, ZipOutBlock* block);

// CRC-32 as ZIP uses it; continue a running value by passing it as crc.
uint32_t zipCrc32(const void* data, uint64_t size, uint32_t crc = 0);

}  // namespace kv
