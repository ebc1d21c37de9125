#include "core/io/zip/ZipUpdate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/base/File.h"
#include "core/io/zip/ZipCentral.h"
#include "core/io/zip/ZipCodec.h"
#include "core/io/zip/ZipNames.h"
#include "core/io/zip/ZipWriter.h"

namespace kv {

namespace {

constexpr uint64_t kMaxFileSize = 1ull << 32;
constexpr uint64_t kMaxEntryRead = 1ull << 30;
constexpr uint64_t kDeadBytesAllowed = 0x400000;  // 4 MiB
constexpr uint64_t kCopyBlock = 65536;
constexpr char kSavingSuffix[] = ".saving";

uint32_t nameLength(const ZipDirEntry& e) { return uint32_t(strnlen(e.name, sizeof e.name)); }

// Reads the directory of the file at path; false when it cannot be opened or read.
bool readDirectoryAt(const char* path, Allocator* allocator, Array<ZipDirEntry>* entries) {
    FILE* f = openFile(path, "rb");
    if (!f) return false;
    uint64_t size;
    entries->init(allocator);
    bool ok = zipReadDirectory(f, entries, &size);
    fclose(f);
    return ok;
}

const ZipDirEntry* findEntry(const Array<ZipDirEntry>& entries, const char* name) {
    for (const ZipDirEntry& e : entries)
        if (std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

// The kept entries, in directory order: exactly one for every keep name.
bool takeKept(const Array<ZipDirEntry>& directory, const char* const* keepNames, uint32_t keepCount,
              Allocator* allocator, Array<ZipDirEntry>* live, uint64_t* keptBytes) {
    *keptBytes = 0;
    Array<ZipName> names;
    Array<uint32_t> order;
    names.init(allocator);
    order.init(allocator);
    ZipName* n = names.pushZeroed(keepCount);
    bool ok = true;
    for (uint32_t i = 0; i < keepCount; ++i) {
        if (!keepNames[i]) ok = false;
        n[i] = {keepNames[i] ? keepNames[i] : "", uint32_t(keepNames[i] ? strnlen(keepNames[i], 256) : 0)};
    }
    ok = ok && zipSortNames(n, keepCount, order.pushZeroed(keepCount));
    for (uint32_t i = 0; ok && i < directory.count; ++i) {
        const ZipDirEntry& e = directory.data[i];
        if (zipFindSorted(n, order.data, keepCount, e.name, nameLength(e)) < 0) continue;
        live->push(e);
        *keptBytes += e.localEntrySize;
    }
    names.free();
    order.free();
    return ok && live->count == keepCount;
}

// Whether the new entries can join the kept ones: valid names, all distinct,
// sizes and count within the format's limits. Checked before anything is
// written, so that a refused update leaves no trace.
bool newEntriesFit(const Array<ZipDirEntry>& live, const EntryRef* entries, uint32_t count, Allocator* allocator) {
    uint64_t total = uint64_t(live.count) + count;
    if (total > kZipMaxEntries) return false;
    Array<ZipName> names;
    Array<uint32_t> order;
    names.init(allocator);
    order.init(allocator);
    ZipName* n = names.pushZeroed(uint32_t(total));
    bool ok = true;
    for (uint32_t i = 0; i < live.count; ++i) n[i] = {live.data[i].name, nameLength(live.data[i])};
    for (uint32_t i = 0; i < count; ++i) {
        const EntryRef& e = entries[i];
        size_t length = e.name ? strnlen(e.name, kZipMaxNameBytes + 1) : 0;
        if (length == 0 || length > kZipMaxNameBytes || e.size > kZipMaxOffset || (!e.data && e.size)) ok = false;
        n[live.count + i] = {e.name ? e.name : "", uint32_t(length)};
    }
    ok = ok && zipSortNames(n, uint32_t(total), order.pushZeroed(uint32_t(total)));
    names.free();
    order.free();
    return ok;
}

uint64_t liveBytes(const Array<ZipDirEntry>& directory) {
    uint64_t sum = 0;
    for (const ZipDirEntry& e : directory) sum += e.localEntrySize;
    return sum;
}

bool appendInPlace(const char* path, uint64_t fileSize, Array<ZipDirEntry>* live, const EntryRef* entries,
                   const bool* storeFlags, uint32_t count, Allocator* allocator, ZipUpdateResult* result) {
    FILE* f = openFile(path, "r+b");
    if (!f) return false;
    bool positioned = fseeko(f, 0, SEEK_END) == 0 && uint64_t(ftello(f)) == fileSize;
    bool ok = positioned;
    uint64_t position = fileSize;
    ok = ok && zipWriteEntries(f, &position, entries, storeFlags, count, allocator, live);
    // The entries reach the disk before the directory that names them.
    ok = ok && syncFile(f);
    ok = ok && zipWriteDirectory(f, position, live->data, live->count, allocator);
    ok = ok && syncFile(f);
    ok = fclose(f) == 0 && ok;
    // A failed append (a full disk) takes its partial tail back off, so the
    // file is the old one again, byte for byte.
    if (!ok && positioned) {
        bool cut = truncate(path, off_t(fileSize)) == 0;
        (void)cut;  // nothing more can be done; readers pass over a tail
    }
    if (ok && result) {
        fileInfo(path, &result->fileSize, nullptr);
        result->deadBytes = result->fileSize - liveBytes(*live);
    }
    return ok;
}

bool copyRange(FILE* from, uint64_t at, uint64_t size, FILE* to, uint8_t* buffer) {
    while (size > 0) {
        uint64_t n = size < kCopyBlock ? size : kCopyBlock;
        if (!zipReadAt(from, at, buffer, n) || fwrite(buffer, 1, n, to) != n) return false;
        at += n;
        size -= n;
    }
    return true;
}

// Copies a whole local entry. One whose CRC and sizes followed its data in a
// descriptor (flag bit 3, as streaming writers make them) gets them in its
// header instead and leaves the descriptor behind, so the copy is a complete
// record by itself; its directory record loses the flag with it.
bool copyEntry(FILE* from, ZipDirEntry* e, FILE* to, uint8_t* buffer) {
    if (!(e->flags & kZipFlagDataDescriptor)) return copyRange(from, e->localHeaderOffset, e->localEntrySize, to, buffer);
    uint64_t header = uint64_t(e->localEntrySize) - e->compressedSize;
    if (header > kCopyBlock || !zipReadAt(from, e->localHeaderOffset, buffer, header)) return false;
    uint16_t flags = uint16_t(e->flags & ~kZipFlagDataDescriptor);
    zipStore16(buffer + 6, flags);
    zipStore32(buffer + 14, e->crc32);
    zipStore32(buffer + 18, e->compressedSize);
    zipStore32(buffer + 22, e->uncompressedSize);
    if (fwrite(buffer, 1, header, to) != header) return false;
    e->flags = flags;
    return copyRange(from, e->localHeaderOffset + header, e->compressedSize, to, buffer);
}

bool rewrite(const char* path, FILE* old, Array<ZipDirEntry>* live, const EntryRef* entries, const bool* storeFlags,
             uint32_t count, Allocator* allocator, ZipUpdateResult* result) {
    size_t n = strnlen(path, kMaxPathBytes);
    if (n + sizeof kSavingSuffix > kMaxPathBytes) return false;
    char temp[kMaxPathBytes];
    std::memcpy(temp, path, n);
    std::memcpy(temp + n, kSavingSuffix, sizeof kSavingSuffix);
    FILE* out = openFile(temp, "wb");
    if (!out) return false;

    bool ok = true;
    uint64_t position = 0;
    if (live->count) {
        auto* buffer = static_cast<uint8_t*>(allocSized(allocator, kCopyBlock));
        ok = buffer != nullptr;
        for (uint32_t i = 0; ok && i < live->count; ++i) {
            ZipDirEntry& e = live->data[i];
            ok = copyEntry(old, &e, out, buffer);
            e.localHeaderOffset = uint32_t(position);
            position += e.localEntrySize;
        }
        freeSized(allocator, buffer);
    }
    ok = ok && zipWriteEntries(out, &position, entries, storeFlags, count, allocator, live);
    ok = ok && zipWriteDirectory(out, position, live->data, live->count, allocator);
    ok = syncFile(out) && ok;
    ok = fclose(out) == 0 && ok;
    ok = ok && replaceFile(temp, path);
    if (!ok) {
        removeFile(temp);
        return false;
    }
    if (result) {
        fileInfo(path, &result->fileSize, nullptr);
        result->rewritten = true;
    }
    return true;
}

}  // namespace

bool zipReadDirectory(FILE* file, Array<ZipDirEntry>* entries, uint64_t* fileSize) {
    entries->clear();
    *fileSize = 0;
    struct stat st;
    if (!file || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    uint64_t size = uint64_t(st.st_size);
    if (size < kZipEndRecordSize || size >= kMaxFileSize) return false;
    *fileSize = size;

    ZipCentral central;
    central.init(entries->allocator);
    bool ok = central.locate(ZipSource{nullptr, file, size});
    for (uint32_t i = 0; ok && i < central.items.count; ++i) {
        const ZipItem& item = central.items.data[i];
        // A name with a NUL byte can be neither asked for nor written back:
        // the entry is passed over, as the reader in memory passes it over.
        if (std::memchr(item.name, 0, item.nameLength)) continue;
        if (item.nameLength > kZipMaxNameBytes || (item.flags & kZipFlagEncrypted)) {
            ok = false;
            break;
        }
        ZipDirEntry* e = entries->pushZeroed(1);
        std::memcpy(e->name, item.name, item.nameLength);
        e->crc32 = item.crc32;
        e->compressedSize = item.compressedSize;
        e->uncompressedSize = item.uncompressedSize;
        e->localHeaderOffset = uint32_t(item.localHeaderOffset);
        e->method = item.method;
        e->flags = item.flags;
        e->localEntrySize = uint32_t(item.dataOffset + item.compressedSize - item.localHeaderOffset);
    }
    central.free();
    if (!ok) entries->clear();
    return ok;
}

bool zipHasStoredEntry(const char* path, const char* name, Allocator* allocator) {
    if (!name) return false;
    Array<ZipDirEntry> entries;
    if (!readDirectoryAt(path, allocatorOrDefault(allocator), &entries)) {
        entries.free();
        return false;
    }
    const ZipDirEntry* e = findEntry(entries, name);
    bool stored = e && e->method == kZipStored && e->compressedSize == e->uncompressedSize;
    entries.free();
    return stored;
}

uint8_t* zipReadEntry(const char* path, const char* name, Allocator* allocator, uint64_t* size) {
    *size = 0;
    if (!path || !name) return nullptr;
    allocator = allocatorOrDefault(allocator);
    FILE* f = openFile(path, "rb");
    if (!f) return nullptr;
    Array<ZipDirEntry> entries;
    entries.init(allocator);
    uint64_t fileSize;
    const ZipDirEntry* e = zipReadDirectory(f, &entries, &fileSize) ? findEntry(entries, name) : nullptr;
    ZipOutBlock block{allocator, false, nullptr, 0, 0};
    bool ok = false;
    if (e && (e->method == kZipStored || e->method == kZipDeflated) && e->uncompressedSize <= kMaxEntryRead) {
        uint64_t length = e->uncompressedSize;
        uint64_t dataAt = uint64_t(e->localHeaderOffset) + e->localEntrySize - e->compressedSize;
        if (e->method == kZipStored) {
            // Stored data is read straight into the result; the directory
            // reader checked that it lies inside the file.
            ok = e->compressedSize == length && block.grow(length + 1, 0) && zipReadAt(f, dataAt, block.bytes, length) &&
                 zipCrc32(block.bytes, length) == e->crc32;
            if (ok) block.bytes[length] = 0;
        } else {
            uint64_t n = e->compressedSize ? e->compressedSize : 1;
            auto* data = static_cast<uint8_t*>(allocator->alloc(allocator->user, n, 16));
            if (data && zipReadAt(f, dataAt, data, e->compressedSize)) {
                ZipInflater inflater;
                inflater.init(allocator);
                ok = zipDecodeToBlock(e->method, data, e->compressedSize, length, e->crc32, &inflater, &block);
                inflater.free();
            }
            if (data) allocator->free(allocator->user, data, n);
        }
        if (ok) *size = length;
    }
    if (!ok) block.free();
    entries.free();
    fclose(f);
    return ok ? block.bytes : nullptr;
}

bool zipUpdate(const char* path, const char* const* keepNames, uint32_t keepCount, const EntryRef* entries,
               const bool* storeFlags, uint32_t newCount, Allocator* allocator, ZipUpdateResult* result) {
    if (result) *result = ZipUpdateResult{};
    allocator = allocatorOrDefault(allocator);
    if (!path || (keepCount && !keepNames) || (newCount && !entries)) return false;

    Array<ZipDirEntry> directory;
    Array<ZipDirEntry> live;
    directory.init(allocator);
    live.init(allocator);
    uint64_t fileSize = 0;
    uint64_t keptBytes = 0;
    FILE* old = openFile(path, "rb");
    bool haveDirectory = old && zipReadDirectory(old, &directory, &fileSize);
    bool ok = (old || keepCount == 0) && takeKept(directory, keepNames, keepCount, allocator, &live, &keptBytes) &&
              newEntriesFit(live, entries, newCount, allocator);
    if (ok) {
        uint64_t newBytes = 0;
        uint64_t directoryBytes = kZipEndRecordSize;
        for (uint32_t i = 0; i < newCount; ++i) {
            uint64_t length = strnlen(entries[i].name, kZipMaxNameBytes);
            newBytes += entries[i].size + length + kZipLocalHeaderSize;
            directoryBytes += kZipCentralRecordSize + length;
        }
        for (const ZipDirEntry& e : live) directoryBytes += kZipCentralRecordSize + nameLength(e);
        uint64_t dead = fileSize - keptBytes;
        bool inPlace = haveDirectory && keepCount != 0 &&
                       (dead <= kDeadBytesAllowed || dead <= (keptBytes + newBytes) / 4) &&
                       fileSize + newBytes + directoryBytes < kZipMaxOffset;
        if (inPlace) {
            fclose(old);
            old = nullptr;
            ok = appendInPlace(path, fileSize, &live, entries, storeFlags, newCount, allocator, result);
        } else {
            ok = rewrite(path, old, &live, entries, storeFlags, newCount, allocator, result);
        }
    }
    if (old) fclose(old);
    directory.free();
    live.free();
    return ok;
}

}  // namespace kv
