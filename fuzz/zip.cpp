// Opens the input as a ZIP archive held in memory, lists it and extracts
// every entry with a small cap. An archive that opens is written again and
// must read back the same; the reader of files on disk must agree with the
// reader in memory about which archives hold what.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/Array.h"
#include "core/io/zip/ZipNames.h"
#include "core/io/zip/ZipReader.h"
#include "core/io/zip/ZipUpdate.h"
#include "core/io/zip/ZipWriter.h"

namespace {

constexpr uint64_t kCap = 1 << 20;
constexpr uint32_t kMaxKept = 64;

struct Kept {
    char name[256];
    uint8_t* data;
    uint64_t size;
};

// The directory as the file reader sees it, or -1 when it refuses the file.
int64_t entriesOnDisk(const uint8_t* data, size_t size) {
    int fd = memfd_create("zip", 0);
    if (fd < 0) return -2;
    bool written = size == 0 || write(fd, data, size) == ssize_t(size);
    FILE* f = written ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        close(fd);
        return -2;
    }
    kv::Array<kv::ZipDirEntry> entries;
    entries.init(nullptr);
    uint64_t fileSize;
    int64_t count = kv::zipReadDirectory(f, &entries, &fileSize) ? int64_t(entries.count) : -1;
    entries.free();
    fclose(f);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that reads past the end are caught.
    auto* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(bytes, data, size);
    kv::isSafeEntryName(reinterpret_cast<const char*>(bytes), uint32_t(size > 300 ? 300 : size));

    kv::Archive archive{};
    bool opened = archive.openMemory(bytes, size, nullptr);
    bool diskMustAgree = opened;
    Kept kept[kMaxKept];
    uint32_t keptCount = 0;
    for (uint32_t i = 0; i < archive.count(); ++i) {
        const kv::ZipItem* item = archive.item(i);
        if (!item) std::abort();
        if (item->nameLength > 255 || (item->flags & 1) || std::memchr(item->name, 0, item->nameLength))
            diskMustAgree = false;
        kv::isSafeEntryName(item->name, item->nameLength);
        char name[256];
        bool named = archive.entryName(i, name, sizeof name);
        uint64_t length;
        uint8_t* entry = archive.extract(i, &length, kCap);
        if (entry && !archive.isDirectory(i) && length != archive.entrySize(i)) std::abort();
        if (entry && named && item->nameLength > 0 && item->nameLength < 256 && keptCount < kMaxKept &&
            !std::memchr(item->name, 0, item->nameLength)) {
            std::memcpy(kept[keptCount].name, name, sizeof name);
            kept[keptCount].data = entry;
            kept[keptCount].size = length;
            ++keptCount;
        } else {
            kv::freeSized(nullptr, entry);
        }
    }
    if (keptCount > 0) {
        uint64_t length;
        kv::freeSized(nullptr, archive.extractByName(kept[0].name, &length, kCap));
    }

    // Written again, what was read reads back the same.
    if (keptCount > 0) {
        kv::EntryRef refs[kMaxKept];
        for (uint32_t i = 0; i < keptCount; ++i) refs[i] = {kept[i].name, kept[i].data, kept[i].size};
        uint8_t* again;
        uint64_t againLength;
        if (kv::zipToMemory(refs, keptCount, nullptr, &again, &againLength, 0)) {
            kv::Archive back{};
            if (!back.openMemory(again, againLength, nullptr) || back.count() != keptCount) std::abort();
            for (uint32_t i = 0; i < keptCount; ++i) {
                uint64_t n;
                uint8_t* p = back.extract(i, &n, kCap);
                if (!p || n != kept[i].size || (n && std::memcmp(p, kept[i].data, n) != 0)) std::abort();
                kv::freeSized(nullptr, p);
            }
            back.close();
            kv::freeSized(nullptr, again);
        }
        for (uint32_t i = 0; i < keptCount; ++i) kv::freeSized(nullptr, kept[i].data);
    }

    int64_t onDisk = entriesOnDisk(bytes, size);
    if (onDisk != -2) {
        if (onDisk >= 0 && !opened) std::abort();
        if (diskMustAgree && onDisk != int64_t(archive.count())) std::abort();
    }
    archive.close();
    std::free(bytes);
    return 0;
}
