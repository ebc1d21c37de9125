#include "core/io/zip/ZipCentral.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/io/zip/ZipFormat.h"

namespace kv {

namespace {

// Hostile input may hold many end records that each point at a large
// directory; the work spent on candidates is bounded so that opening stays
// fast. A real archive of 65,534 entries costs under a tenth of it.
constexpr uint64_t kWorkBudget = 1ull << 24;
constexpr uint64_t kWindow = 64 * 1024;

struct Locator {
    const ZipSource& source;
    ZipCentral& central;
    uint64_t work;
    Array<uint8_t> scratch;  // local headers read from a file
    Array<uint8_t> window;   // the part of the file searched for signatures
    uint64_t windowStart;
    uint64_t windowLength;

    // n bytes at position at, checked against the source's size; from memory
    // in place, from a file into buffer (grown as needed). Null when out of
    // range or unreadable.
    const uint8_t* view(uint64_t at, uint64_t n, Array<uint8_t>& buffer) {
        if (at > source.size || n > source.size - at) return nullptr;
        if (source.bytes) return source.bytes + at;
        buffer.clear();
        buffer.grow(n ? n : 1);
        work += n / 256;
        return zipReadAt(source.file, at, buffer.data, n) ? buffer.data : nullptr;
    }

    // The highest position at or below from where the end record signature
    // begins; false when there is none.
    bool previousSignature(uint64_t from, uint64_t* at) {
        uint64_t e = from;
        for (;;) {
            const uint8_t* base = source.bytes;  // base[0] is the byte at position low
            uint64_t low = 0;
            if (!base) {
                if (e < windowStart || e + 4 > windowStart + windowLength) {
                    windowStart = e + 4 > kWindow ? e + 4 - kWindow : 0;
                    windowLength = e + 4 - windowStart;
                    window.clear();
                    window.grow(windowLength);
                    work += windowLength / 256;
                    if (!zipReadAt(source.file, windowStart, window.data, windowLength)) return false;
                }
                base = window.data;
                low = windowStart;
            }
            // Each 'P' from position e down, found by memrchr.
            uint64_t span = e - low + 1;
            while (span > 0) {
                const void* hit = memrchr(base, 'P', span);
                if (!hit) break;
                const uint8_t* b = static_cast<const uint8_t*>(hit);
                span = uint64_t(b - base);
                if (b[1] == 'K' && b[2] == 5 && b[3] == 6) {
                    *at = low + span;
                    return true;
                }
            }
            if (low == 0) return false;
            e = low - 1;
        }
    }

    // The directory stated by the end record at e, with its offsets moved by
    // bias; true when it passes every check and is now in central.
    bool tryDirectory(uint64_t e, const ZipEndRecord& end, uint64_t bias) {
        central.items.clear();
        central.names.clear();
        central.byName.clear();
        uint64_t start = uint64_t(end.directoryOffset) + bias;
        uint64_t size = end.directorySize;
        if (start + size > e) return false;
        if (uint64_t(end.entries) * kZipCentralRecordSize > size) return false;

        const uint8_t* dir;
        if (source.bytes) {
            dir = source.bytes + start;
        } else {
            if (central.blockSize < size) {
                freeSized(central.allocator, central.block);
                central.blockSize = 0;
                central.block = static_cast<uint8_t*>(allocSized(central.allocator, size));
                if (!central.block) return false;
                central.blockSize = size;
            }
            work += size / 256;
            if (size && !zipReadAt(source.file, start, central.block, size)) return false;
            dir = central.block;
        }

        uint64_t p = 0;
        for (uint32_t i = 0; i < end.entries; ++i) {
            ++work;
            ZipCentralRecord r;
            if (size - p < kZipCentralRecordSize || !zipReadCentralRecord(dir + p, &r)) return false;
            uint64_t variable = uint64_t(r.nameLength) + r.extraLength + r.commentLength;
            if (size - p - kZipCentralRecordSize < variable) return false;
            if (r.compressedSize == kZip64Marker || r.uncompressedSize == kZip64Marker ||
                r.localHeaderOffset == kZip64Marker)
                return false;
            const char* name = reinterpret_cast<const char*>(dir + p + kZipCentralRecordSize);

            uint64_t local = uint64_t(r.localHeaderOffset) + bias;
            uint64_t headerAndName = kZipLocalHeaderSize + uint64_t(r.nameLength);
            if (local > start || headerAndName > start - local) return false;
            const uint8_t* h = view(local, headerAndName, scratch);
            if (!h || zipLoad32(h) != kZipLocalSignature) return false;
            if (zipLoad16(h + 26) != r.nameLength) return false;
            if (r.nameLength && std::memcmp(h + kZipLocalHeaderSize, name, r.nameLength) != 0) return false;
            uint64_t data = local + headerAndName + zipLoad16(h + 28);
            if (data > start || r.compressedSize > start - data) return false;

            ZipItem* item = central.items.pushZeroed(1);
            item->name = name;
            item->nameLength = r.nameLength;
            item->method = r.method;
            item->flags = r.flags;
            item->versionMadeBy = r.versionMadeBy;
            item->externalAttributes = r.externalAttributes;
            item->crc32 = r.crc32;
            item->compressedSize = r.compressedSize;
            item->uncompressedSize = r.uncompressedSize;
            item->localHeaderOffset = local;
            item->dataOffset = data;
            p += kZipCentralRecordSize + variable;
        }

        uint32_t count = central.items.count;
        uint64_t sortWork = uint64_t(count) * 17;
        work += sortWork;
        if (work > kWorkBudget) return false;
        if (!entriesApart()) return false;
        keepFirstOfEachName();

        central.directoryOffset = start;
        central.directorySize = size;
        central.endOffset = e;
        central.archiveEnd = e + kZipEndRecordSize + end.commentLength;
        return true;
    }

    // No entry's local header and data reach into the next one: overlapping
    // entries are how small archives inflate to enormous sizes.
    bool entriesApart() {
        uint32_t count = central.items.count;
        central.byName.clear();
        uint32_t* order = central.byName.pushZeroed(count);
        for (uint32_t i = 0; i < count; ++i) order[i] = i;
        const ZipItem* items = central.items.data;
        std::sort(order, order + count,
                  [items](uint32_t a, uint32_t b) { return items[a].localHeaderOffset < items[b].localHeaderOffset; });
        for (uint32_t i = 1; i < count; ++i) {
            const ZipItem& before = items[order[i - 1]];
            if (before.dataOffset + before.compressedSize > items[order[i]].localHeaderOffset) return false;
        }
        return true;
    }

    void sortNames() {
        uint32_t count = central.items.count;
        central.names.clear();
        ZipName* n = central.names.pushZeroed(count);
        for (uint32_t i = 0; i < count; ++i) n[i] = {central.items.data[i].name, central.items.data[i].nameLength};
        central.byName.clear();
        zipSortNames(n, count, central.byName.pushZeroed(count));
    }

    // Later entries of a name that stood before are dropped from the list;
    // the first one counts them.
    void keepFirstOfEachName() {
        sortNames();
        uint32_t count = central.items.count;
        ZipItem* items = central.items.data;
        const ZipName* n = central.names.data;
        const uint32_t* order = central.byName.data;
        Array<uint8_t> drop;
        drop.init(central.allocator);
        uint32_t runFirst = 0;
        for (uint32_t i = 1; i < count; ++i) {
            const ZipName& a = n[order[i - 1]];
            const ZipName& b = n[order[i]];
            bool same = a.length == b.length && (a.length == 0 || std::memcmp(a.bytes, b.bytes, a.length) == 0);
            if (!same) {
                runFirst = i;
                continue;
            }
            if (drop.count == 0) drop.pushZeroed(count);
            ++items[order[runFirst]].laterDuplicates;
            drop.data[order[i]] = 1;
        }
        if (drop.count) {
            uint32_t kept = 0;
            for (uint32_t i = 0; i < count; ++i)
                if (!drop.data[i]) items[kept++] = items[i];
            central.items.count = kept;
            sortNames();
        }
        drop.free();
    }
};

}  // namespace

bool zipReadAt(FILE* file, uint64_t at, void* out, uint64_t n) {
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
        ssize_t got = pread(fileno(file), p, n > (1u << 30) ? (1u << 30) : size_t(n), off_t(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        at += uint64_t(got);
        n -= uint64_t(got);
    }
    return true;
}

void ZipCentral::init(Allocator* a) {
    allocator = allocatorOrDefault(a);
    items.init(allocator);
    names.init(allocator);
    byName.init(allocator);
    block = nullptr;
    blockSize = 0;
    directoryOffset = directorySize = endOffset = archiveEnd = 0;
}

bool ZipCentral::locate(const ZipSource& source) {
    items.clear();
    names.clear();
    byName.clear();
    if (source.size < kZipEndRecordSize || (!source.bytes && !source.file)) return false;
    Locator l{source, *this, 0, {}, {}, 0, 0};
    l.scratch.init(allocator);
    l.window.init(allocator);
    bool found = false;
    // First at the stated offsets, then behind leading bytes: an archive at
    // its stated place wins over one that only fits with an offset.
    for (int pass = 0; pass < 2 && !found; ++pass) {
        uint64_t e = source.size - kZipEndRecordSize;
        uint64_t at;
        while (!found && l.work <= kWorkBudget && l.previousSignature(e, &at)) {
            ++l.work;
            uint8_t raw[kZipEndRecordSize];
            ZipEndRecord end;
            const uint8_t* r = l.view(at, kZipEndRecordSize, l.scratch);
            if (r) std::memcpy(raw, r, kZipEndRecordSize);
            bool usable = r && zipReadEndRecord(raw, &end) &&
                          at + kZipEndRecordSize + end.commentLength <= source.size && end.disk == 0 &&
                          end.directoryDisk == 0 && end.entriesOnDisk == end.entries && end.entries != 0xFFFF &&
                          end.directorySize != kZip64Marker && end.directoryOffset != kZip64Marker;
            if (usable) {
                uint64_t stated = uint64_t(end.directoryOffset) + end.directorySize;
                if (pass == 0) {
                    found = l.tryDirectory(at, end, 0);
                } else if (stated < at) {
                    found = l.tryDirectory(at, end, at - stated);
                }
            }
            if (at == 0) break;
            e = at - 1;
        }
    }
    l.scratch.free();
    l.window.free();
    if (!found) {
        items.clear();
        names.clear();
        byName.clear();
    }
    return found;
}

int64_t ZipCentral::find(const char* name, uint32_t length) const {
    return zipFindSorted(names.data, byName.data, byName.count, name, length);
}

void ZipCentral::free() {
    items.free();
    names.free();
    byName.free();
    freeSized(allocator, block);
    block = nullptr;
    blockSize = 0;
}

}  // namespace kv
