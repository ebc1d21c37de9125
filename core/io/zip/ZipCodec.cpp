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

bool ZipInflater::inflateExact(const void* data, uint64_t size, void* out, uint64_t outSize) {
    if (size == 0) return outSize == 0;  // some writers deflate empty entries to nothing
    if (size > UINT_MAX || outSize > UINT_MAX) return false;
    auto* s = static_cast<z_stream*>(stream);
    if (!s) {
        allocator = allocatorOrDefault(allocator);
        s = newStream(allocator);
        if (!s) return false;
        if (inflateInit2(s, -MAX_WBITS) != Z_OK) {
            deleteStream(allocator, s);
            return false;
        }
        stream = s;
    } else if (inflateReset(s) != Z_OK) {
        return false;
    }
    s->next_in = static_cast<Bytef*>(const_cast<void*>(data));
    s->avail_in = uInt(size);
    s->next_out = static_cast<Bytef*>(out);
    s->avail_out = uInt(outSize);
    // Once out is full the stream must end without a further byte: a spare
    // byte outside out catches a stream that goes on.
    Bytef spare = 0;
    bool probing = false;
    for (;;) {
        if (s->avail_out == 0) {
            if (probing) return false;
            probing = true;
            s->next_out = &spare;
            s->avail_out = 1;
        }
        int rc = inflate(s, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) return s->total_out == outSize;
        // Z_OK means progress; anything else (a cut stream, bad data, no
        // memory) ends the attempt.
        if (rc != Z_OK) return false;
    }
}

void ZipInflater::free() {
    if (auto* s = static_cast<z_stream*>(stream)) {
        inflateEnd(s);
        deleteStream(allocatorOrDefault(allocator), s);
    }
    stream = nullptr;
}

bool zipDecode(uint16_t method, const void* data, uint64_t dataSize, void* out, uint64_t size, uint32_t crc,
               ZipInflater* inflater) {
    if (method == 0) {
        if (dataSize != size) return false;
        if (size && data != out) std::memcpy(out, data, size);
    } else if (method == 8) {
        if (!inflater->inflateExact(data, dataSize, out, size)) return false;
    } else {
        return false;
    }
    return zipCrc32(out, size) == crc;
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
