#include "core/io/gp/GpxContainer.h"

#include <cstring>

#include "core/io/zip/ZipReader.h"

namespace kv {
namespace {

constexpr uint64_t kSector = 4096;
constexpr uint64_t kEntryHead = 148;  // type, name, size; the block list follows

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Most significant bit first; bits past the end read 0 and mark the stream spent.
struct BitStream {
    const uint8_t* data;
    uint64_t length;
    uint64_t byte;
    uint32_t bit;
    bool exhausted;

    uint32_t read() {
        if (byte >= length) {
            exhausted = true;
            return 0;
        }
        const uint32_t b = (data[byte] >> (7 - bit)) & 1u;
        if (++bit == 8) {
            bit = 0;
            ++byte;
        }
        return b;
    }
    uint32_t highFirst(uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i) v = (v << 1) | read();
        return v;
    }
    uint32_t lowFirst(uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i) v |= read() << i;
        return v;
    }
};

bool extractFromPackage(const uint8_t* data, uint64_t length, Allocator* allocator, Array<uint8_t>* out,
                        int32_t* version) {
    Archive archive{};
    if (!archive.openMemory(data, length, allocator)) return false;
    uint64_t size = 0;
    uint8_t* entry = archive.extractByName("Content/score.gpif", &size);
    if (entry) {
        if (size > UINT32_MAX - 1) size = 0;  // beyond what a byte array holds
        out->pushMany(entry, uint32_t(size));
        freeSized(archive.allocator, entry);
    }
    archive.close();
    *version = kGpPackageVersion;
    return out->count > 0;
}

}  // namespace

bool decodeBcfz(const uint8_t* stream, uint64_t length, uint32_t declared, Array<uint8_t>* out) {
    BitStream bits{stream, length, 0, 0, false};
    while (out->count < declared && !bits.exhausted) {
        if (bits.read()) {
            const uint32_t width = bits.highFirst(4);
            if (bits.exhausted) break;
            if (width == 0) return false;
            const uint32_t distance = bits.lowFirst(width);
            const uint32_t count = bits.lowFirst(width);
            if (bits.exhausted) break;
            if (distance == 0 || distance > out->count) return false;
            const uint32_t copy = count < distance ? count : distance;
            const uint32_t from = out->count - distance;
            for (uint32_t i = 0; i < copy && out->count < declared; ++i) out->push(out->data[from + i]);
        } else {
            const uint32_t count = bits.lowFirst(2);
            for (uint32_t i = 0; i < count; ++i) {
                if (out->count >= declared) break;
                const uint32_t value = bits.highFirst(8);
                if (bits.exhausted) break;
                out->push(uint8_t(value));
            }
        }
    }
    return true;
}

bool extractFromBcfs(const uint8_t* area, uint64_t length, Array<uint8_t>* out) {
    if (length < kSector + kEntryHead + 4) return false;
    uint64_t entry = 0;
    for (uint64_t s = 1; s * kSector + kEntryHead + 4 <= length; ++s) {
        const uint8_t* sector = area + s * kSector;
        if (le32(sector) == 2 && std::memcmp(sector + 4, "score.gpif", 11) == 0) {
            entry = s;
            break;
        }
    }
    if (entry == 0) return false;
    out->clear();
    const uint8_t* head = area + entry * kSector;
    const uint32_t size = le32(head + 140);
    out->grow(size < length ? size : length);
    for (uint64_t slot = kEntryHead; slot + 4 <= kSector && entry * kSector + slot + 4 <= length; slot += 4) {
        const uint64_t block = le32(head + slot);
        if (block == 0) break;
        if (block * kSector + kSector > length) return false;
        const uint64_t want = size - out->count;
        if (want) out->pushMany(area + block * kSector, uint32_t(want < kSector ? want : kSector));
    }
    return out->count == size;
}

bool extractGpif(const uint8_t* data, uint64_t length, Allocator* allocator, Array<uint8_t>* out, int32_t* version) {
    if (length < 4) return false;
    if (data[0] == 'P' && data[1] == 'K') return extractFromPackage(data, length, allocator, out, version);
    const bool compressed = std::memcmp(data, "BCFZ", 4) == 0;
    if (!compressed && std::memcmp(data, "BCFS", 4) != 0) return false;
    *version = kGpxContainerVersion;
    if (!compressed) return extractFromBcfs(data + 4, length - 4, out);
    if (length < 8) return false;
    const uint32_t declared = le32(data + 4);
    if (declared > kGpxMaxDecodedSize) return false;
    Array<uint8_t> scratch;
    scratch.init(allocator);
    scratch.grow(declared);
    bool ok = decodeBcfz(data + 8, length - 8, declared, &scratch);
    ok = ok && scratch.count >= 4 && std::memcmp(scratch.data, "BCFS", 4) == 0 &&
         extractFromBcfs(scratch.data + 4, scratch.count - 4, out);
    scratch.free();
    return ok;
}

}  // namespace kv
