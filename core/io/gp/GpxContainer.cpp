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

// A byte of deflated data makes at most this many: a larger claimed size is
// not believed when sizing the work.
constexpr uint64_t kDeflateMostPerByte = 1032;
constexpr uint64_t kWorkSlack = 64 << 10;
// From this much work on, the arena's blocks are at least the size from
// which the default allocator keeps freed blocks for the next request: a
// large score read again fills pages already in place, not thousands of
// fresh ones faulted in and cleared.
constexpr uint64_t kLargeWork = uint64_t(1) << 19;
constexpr uint64_t kKeptBlock = uint64_t(8) << 20;
constexpr uint64_t kLargestWorkBlock = uint64_t(64) << 20;

void sizeWork(Arena* work, uint64_t need) {
    need += kWorkSlack;
    if (need < kLargeWork) return;
    const uint64_t least = kKeptBlock - sizeof(ArenaBlock);
    const uint64_t block = need < least ? least : need > kLargestWorkBlock ? kLargestWorkBlock : need;
    if (block > work->blockSize) work->blockSize = block;
}

bool extractFromPackage(const uint8_t* data, uint64_t length, Arena* work, GpifText* out, int32_t* version) {
    Allocator inArena;
    work->asAllocator(&inArena);
    Archive archive{};
    if (!archive.openMemory(data, length, &inArena)) return false;
    *version = kGpPackageVersion;
    const int64_t index = archive.find("Content/score.gpif");
    if (index < 0) return false;
    // The inflated text, the first guess it outgrew, and its tree (about
    // twice the text): three and a half times the text.
    const ZipItem* item = archive.item(uint32_t(index));
    const uint64_t most = uint64_t(item->compressedSize) * kDeflateMostPerByte;
    const uint64_t claim = item->uncompressedSize < most ? item->uncompressedSize : most;
    sizeWork(work, claim / 2 * 7);
    uint64_t size = 0;
    const uint8_t* entry = archive.extract(uint32_t(index), &size);
    archive.close();
    if (!entry || size == 0) return false;
    *out = GpifText{entry, size};
    return true;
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

bool extractGpif(const uint8_t* data, uint64_t length, Arena* work, GpifText* out, int32_t* version) {
    *out = GpifText{nullptr, 0};
    if (length < 4) return false;
    if (data[0] == 'P' && data[1] == 'K') return extractFromPackage(data, length, work, out, version);
    const bool compressed = std::memcmp(data, "BCFZ", 4) == 0;
    if (!compressed && std::memcmp(data, "BCFS", 4) != 0) return false;
    *version = kGpxContainerVersion;
    Allocator inArena;
    work->asAllocator(&inArena);
    Array<uint8_t> text;
    text.init(&inArena);
    bool ok = false;
    if (!compressed) {
        sizeWork(work, 3 * length);
        ok = extractFromBcfs(data + 4, length - 4, &text);
    } else if (length >= 8) {
        const uint32_t declared = le32(data + 4);
        if (declared > kGpxMaxDecodedSize) return false;
        // The decoded sectors, the text taken out of them, and its tree.
        sizeWork(work, 4 * uint64_t(declared));
        Array<uint8_t> sectors;
        sectors.init(&inArena);
        sectors.grow(declared);
        ok = decodeBcfz(data + 8, length - 8, declared, &sectors);
        ok = ok && sectors.count >= 4 && std::memcmp(sectors.data, "BCFS", 4) == 0 &&
             extractFromBcfs(sectors.data + 4, sectors.count - 4, &text);
    }
    if (ok) *out = GpifText{text.data, text.count};
    return ok;
}

}  // namespace kv
