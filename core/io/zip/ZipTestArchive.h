#pragma once

// Test-only: builds ZIP archives byte by byte, with every field open to
// change, so that tests can make the broken and hostile archives the readers
// must refuse. Also runs outside tools for interoperability checks.

#include <sys/wait.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/Allocator.h"
#include "tests/support/TempFolder.h"

namespace kv::ziptest {

inline void put16(std::string& s, size_t at, uint16_t v) {
    s[at] = char(v & 0xff);
    s[at + 1] = char(v >> 8);
}
inline void put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xff);
}
inline uint32_t get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s[at + i]);
    return v;
}
inline uint16_t get16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8)); }

inline uint32_t crcOf(const std::string& s) {
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(s.data()), uInt(s.size())));
}

inline std::string rawDeflate(const std::string& in, int level = 6) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, in.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Deterministic bytes: text-like when compressible, else noise.
inline std::string sampleBytes(size_t n, uint32_t seed, bool compressible) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    static const char kWords[] = "{\"note\": 64, \"fret\": 3, \"string\": 2, \"tick\": 960}, ";
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        if (!compressible) {
            s[i] = char(x >> 24);
            continue;
        }
        if ((x >> 24) < 12) at = (x >> 8) % (sizeof kWords - 1);  // now and then a jump
        s[i] = kWords[at++ % (sizeof kWords - 1)];
    }
    return s;
}

struct RawEntry {
    std::string name;
    std::string content;    // uncompressed
    uint16_t method = 0;    // 0 stored, 8 deflated (content is deflated here)
    uint16_t flags = 0x0800;
    uint32_t externalAttributes = 0;
    // A stream made elsewhere: used as the data as it is, with this size and
    // CRC-32 of its content (method must be 8).
    const std::string* deflated = nullptr;
    uint32_t deflatedSize = 0;
    uint32_t deflatedCrc = 0;
};

// n zero bytes as one raw deflate stream, made in moments: zlib's output for
// a mebibyte of zeros after a full flush does not depend on what came before,
// so it repeats. *crc gets the CRC-32 of the zeros.
inline std::string deflatedZeros(uint32_t mebibytes, uint32_t* crc) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string zeros(1 << 20, '\0'), chunk(1 << 20, '\0'), tail(64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = uInt(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_out = uInt(chunk.size());
    deflate(&z, Z_FULL_FLUSH);
    chunk.resize(chunk.size() - z.avail_out);
    z.next_out = reinterpret_cast<Bytef*>(tail.data());
    z.avail_out = uInt(tail.size());
    deflate(&z, Z_FINISH);
    tail.resize(tail.size() - z.avail_out);
    deflateEnd(&z);
    std::string out;
    out.reserve(chunk.size() * mebibytes + tail.size());
    uLong sum = crc32(0, nullptr, 0);
    for (uint32_t i = 0; i < mebibytes; ++i) {
        out += chunk;
        sum = crc32(sum, reinterpret_cast<const Bytef*>(zeros.data()), uInt(zeros.size()));
    }
    *crc = uint32_t(sum);
    return out + tail;
}

struct Built {
    std::string bytes;
    std::vector<size_t> local;    // offset of each local header
    std::vector<size_t> central;  // offset of each central record
    size_t end = 0;               // offset of the end record
};

inline Built buildZip(const std::vector<RawEntry>& entries, const std::string& comment = "") {
    Built b;
    std::string dir;
    for (const RawEntry& e : entries) {
        std::string data = e.deflated ? *e.deflated : e.method == 8 ? rawDeflate(e.content) : e.content;
        uint32_t crc = e.deflated ? e.deflatedCrc : crcOf(e.content);
        uint32_t size = e.deflated ? e.deflatedSize : uint32_t(e.content.size());
        size_t at = b.bytes.size();
        b.local.push_back(at);
        std::string h(30, '\0');
        put32(h, 0, 0x04034b50);
        put16(h, 4, 20);
        put16(h, 6, e.flags);
        put16(h, 8, e.method);
        put16(h, 12, 0x21);
        put32(h, 14, crc);
        put32(h, 18, uint32_t(data.size()));
        put32(h, 22, size);
        put16(h, 26, uint16_t(e.name.size()));
        b.bytes += h + e.name + data;
        std::string c(46, '\0');
        put32(c, 0, 0x02014b50);
        put16(c, 4, 20);
        put16(c, 6, 20);
        put16(c, 8, e.flags);
        put16(c, 10, e.method);
        put16(c, 14, 0x21);
        put32(c, 16, crc);
        put32(c, 20, uint32_t(data.size()));
        put32(c, 24, size);
        put16(c, 28, uint16_t(e.name.size()));
        put32(c, 38, e.externalAttributes);
        put32(c, 42, uint32_t(at));
        b.central.push_back(dir.size());
        dir += c + e.name;
    }
    size_t dirAt = b.bytes.size();
    for (size_t& c : b.central) c += dirAt;
    b.bytes += dir;
    b.end = b.bytes.size();
    std::string end(22, '\0');
    put32(end, 0, 0x06054b50);
    put16(end, 8, uint16_t(entries.size()));
    put16(end, 10, uint16_t(entries.size()));
    put32(end, 12, uint32_t(dir.size()));
    put32(end, 16, uint32_t(dirAt));
    put16(end, 20, uint16_t(comment.size()));
    b.bytes += end + comment;
    return b;
}

// Counts live blocks and can refuse every allocation after the first n.
struct TestAllocator {
    kv::Allocator record{alloc, release, this};
    int64_t live = 0;
    int64_t allocations = 0;
    int64_t failAfter = -1;  // -1: never

    static void* alloc(void* user, uint64_t size, uint64_t alignment) {
        auto* self = static_cast<TestAllocator*>(user);
        if (self->failAfter >= 0 && self->allocations >= self->failAfter) return nullptr;
        ++self->allocations;
        ++self->live;
        return kv::defaultAlloc(nullptr, size, alignment);
    }
    static void release(void* user, void* pointer, uint64_t size) {
        --static_cast<TestAllocator*>(user)->live;
        kv::defaultFree(nullptr, pointer, size);
    }
};

using kv::readAll;
using kv::TempFolder;
using kv::writeAll;

// Runs a shell command; its exit status, or -1 when it could not run.
inline int run(const std::string& command, std::string* output = nullptr) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    int status = pclose(p);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool haveTool(const std::string& name) { return run("command -v " + name + " >/dev/null") == 0; }

}  // namespace kv::ziptest
