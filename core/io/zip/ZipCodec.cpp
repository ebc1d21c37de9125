#include "core/io/zip/ZipCodec.h"

#include <zlib.h>

#include <climits>
#include <cstring>

namespace kv {

namespace {

z_stream* newStream(Allocator* a) {
    auto* s = static_cast<z_stream*>(a->alloc(a->user, sizeof(z_stream), alignof(z_stream)));
    if (!s) return nullptr;
    *s = z_stream{};
    s->zalloc = zipAllocCallback;
    s->zfree = zipFreeCallback;
    s->opaque = a;
    return s;
}

void deleteStream(Allocator* a, z_stream* s) { a->free(a->user, s, sizeof(z_stream)); }

}  // namespace

bool ZipCompressor::init(Allocator* a, int level) {
    allocator = allocatorOrDefault(a);
    z_stream* s = newStream(allocator);
    stream = s;
    if (!s) return false;
    // Negative window bits: raw deflate, as ZIP entries hold it.
    if (deflateInit2(s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        deleteStream(allocator, s);
        stream = nullptr;
        return false;
    }
    return true;
}

bool ZipCompressor::compress(const void* data, uint64_t size, void* out, uint64_t room, uint64_t* written) {
    *written = 0;
    auto* s = static_cast<z_stream*>(stream);
    if (!s || size > UINT_MAX) return false;
    if (room > UINT_MAX) room = UINT_MAX;
    if (deflateReset(s) != Z_OK) return false;
    s->next_in = static_cast<Bytef*>(const_cast<void*>(data));
    s->avail_in = uInt(size);
    s->next_out = static_cast<Bytef*>(out);
    s->avail_out = uInt(room);
    // One call: with the whole input and room for the whole output, deflate
    // ends the stream; with too little room it stops short of the end.
    if (deflate(s, Z_FINISH) != Z_STREAM_END) return false;
    *written = s->total_out;
    return true;
}

void ZipCompressor::free() {
    if (auto* s = static_cast<z_stream*>(stream)) {
        deflateEnd(s);
        deleteStream(allocator, s);
    }
    stream = nullptr;
}

void ZipInflater::init(Allocator* a) {
    allocator = allocatorOrDefault(a);
    stream = nullptr;
}

z_stream* ZipInflater::ready() {
    auto* s = static_cast<z_stream*>(stream);
    if (!s) {
        allocator = allocatorOrDefault(allocator);
        s = newStream(allocator);
        if (!s) return nullptr;
        if (inflateInit2(s, -MAX_WBITS) != Z_OK) {
            deleteStream(allocator, s);
            return nullptr;
        }
        stream = s;
    } else if (inflateReset(s) != Z_OK) {
        return nullptr;
    }
    return s;
}

void ZipInflater::free() {
    if (auto* s = static_cast<z_stream*>(stream)) {
        inflateEnd(s);
        deleteStream(allocatorOrDefault(allocator), s);
    }
    stream = nullptr;
}

bool ZipOutBlock::grow(uint64_t n, uint64_t keep) {
    allocator = allocatorOrDefault(allocator);
    auto* next = static_cast<uint8_t*>(sized ? allocSized(allocator, n) : allocator->alloc(allocator->user, n, 16));
    if (!next) return false;
    if (keep) std::memcpy(next, bytes, keep);
    free();
    bytes = next;
    capacity = n;
    return true;
}

void ZipOutBlock::free() {
    if (bytes) {
        if (sized)
            freeSized(allocator, bytes);
        else
            allocator->free(allocator->user, bytes, capacity);
    }
    bytes = nullptr;
    capacity = 0;
}

namespace {

// Deflate yields at most about 1032 bytes per byte of stream; a block of
// this many bytes per compressed byte holds most entries at once (texts
// deflate 5 to 15 times) while a size claimed far beyond the stream costs
// nothing until the data is there.
constexpr uint64_t kFirstGuessPerByte = 16;
constexpr uint64_t kFirstGuessLeast = 64 * 1024;
// Output is checked and summed in slices that are still in the cache.
constexpr uInt kSlice = 256 * 1024;

bool inflateToBlock(z_stream* s, const void* data, uint64_t dataSize, uint64_t size, uint32_t crc,
                    ZipOutBlock* block) {
    uint64_t guess = dataSize * kFirstGuessPerByte;
    if (guess < kFirstGuessLeast) guess = kFirstGuessLeast;
    if (!block->grow((guess < size ? guess : size) + 1, 0)) return false;
    s->next_in = static_cast<Bytef*>(const_cast<void*>(data));
    s->avail_in = uInt(dataSize);
    uLong sum = crc32(0, nullptr, 0);
    for (;;) {
        uint64_t room = block->capacity - 1 - block->produced;
        if (room == 0) {
            // Full at the stated size: the stream must end here, without a byte more.
            if (block->produced == size) {
                Bytef spare;
                for (;;) {
                    s->next_out = &spare;
                    s->avail_out = 1;
                    uInt before = s->avail_in;
                    int rc = inflate(s, Z_NO_FLUSH);
                    if (s->avail_out == 0) return false;
                    if (rc == Z_STREAM_END) return uint32_t(sum) == crc;
                    if (rc != Z_OK || s->avail_in == before) return false;
                }
            }
            // Fourfold, or at once to the stated size once that is near:
            // no block is taken just short of it.
            uint64_t next = (block->capacity - 1) * 4;
            if (next > size / 2) next = size;
            if (!block->grow(next + 1, block->produced)) return false;
            continue;
        }
        uInt slice = room < kSlice ? uInt(room) : kSlice;
        Bytef* at = block->bytes + block->produced;
        s->next_out = at;
        s->avail_out = slice;
        int rc = inflate(s, Z_NO_FLUSH);
        uInt got = slice - s->avail_out;
        sum = crc32(sum, at, got);
        block->produced += got;
        if (rc == Z_STREAM_END) return block->produced == size && uint32_t(sum) == crc;
        // Z_OK means progress; anything else (a cut stream, bad data, no
        // memory) ends the attempt. A stream that stops giving output with
        // input left over is cut short.
        if (rc != Z_OK) return false;
        if (got == 0 && s->avail_in == 0) return false;
    }
}

}  // namespace

bool zipDecodeToBlock(uint16_t method, const void* data, uint64_t dataSize, uint64_t size, uint32_t crc,
                      ZipInflater* inflater, ZipOutBlock* block) {
    block->bytes = nullptr;
    block->capacity = 0;
    block->produced = 0;
    bool ok = false;
    if (method == 0) {
        // Stored data is all there: its size is no claim.
        ok = dataSize == size && block->grow(size + 1, 0);
        if (ok) {
            if (size) std::memcpy(block->bytes, data, size);
            block->produced = size;
            ok = zipCrc32(block->bytes, size) == crc;
        }
    } else if (method == 8 && size <= UINT_MAX && dataSize <= UINT_MAX) {
        if (dataSize == 0) {
            ok = size == 0 && crc == 0 && block->grow(1, 0);  // some writers deflate empty entries to nothing
        } else {
            z_stream* s = inflater->ready();
            ok = s && inflateToBlock(s, data, dataSize, size, crc, block);
        }
    }
    if (ok && block->capacity == size + 1) {
        block->bytes[size] = 0;
        return true;
    }
    block->free();
    return false;
}

uint32_t zipCrc32(const void* data, uint64_t size, uint32_t crc) {
    const auto* p = static_cast<const Bytef*>(data);
    uLong value = crc;
    while (size > 0) {
        uInt n = size > (1u << 30) ? (1u << 30) : uInt(size);
        value = crc32(value, p, n);
        p += n;
        size -= n;
    }
    return uint32_t(value);
}

}  // namespace kv
