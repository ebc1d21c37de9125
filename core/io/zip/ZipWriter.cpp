#include "core/io/zip/ZipWriter.h"

#include <cstring>
#include <ctime>

#include "core/io/zip/ZipNames.h"

namespace kv {

namespace {

constexpr int kDeflateLevel = 6;

bool endsWith(const char* name, size_t n, const char* suffix) {
    return n >= 5 && std::memcmp(name + n - 4, suffix, 4) == 0;
}

// The size of the directory and end record of the entries when the archive
// may hold them: within the entry count, names distinct, ending below the
// offset limit when it starts at start. 0 when it may not.
uint64_t checkedDirectorySize(const ZipDirEntry* entries, uint32_t count, uint64_t start, Allocator* allocator) {
    if (count > kZipMaxEntries) return 0;
    uint64_t size = kZipEndRecordSize;
    Array<ZipName> names;
    names.init(allocator);
    ZipName* n = names.pushZeroed(count);
    for (uint32_t i = 0; i < count; ++i) {
        n[i] = {entries[i].name, uint32_t(strnlen(entries[i].name, sizeof entries[i].name))};
        size += kZipCentralRecordSize + n[i].length;
    }
    Array<uint32_t> order;
    order.init(allocator);
    bool distinct = zipSortNames(n, count, order.pushZeroed(count));
    order.free();
    names.free();
    if (!distinct || start + size - kZipEndRecordSize >= kZipMaxOffset) return 0;
    return size;
}

void putDirectory(uint8_t* out, const ZipDirEntry* entries, uint32_t count, uint64_t start, uint16_t time,
                  uint16_t date) {
    uint8_t* p = out;
    for (uint32_t i = 0; i < count; ++i) p += zipPutCentralRecord(p, entries[i], time, date);
    zipPutEndRecord(p, count, uint32_t(p - out), uint32_t(start));
}

}  // namespace

bool zipStoresByName(const char* name) {
    size_t n = strnlen(name, kZipMaxNameBytes + 1);
    return endsWith(name, n, ".png") || endsWith(name, n, ".wav");
}

bool ZipWriter::initMemory(Allocator* a, uint64_t reserve, int64_t unixTime) {
    *this = ZipWriter{};
    allocator = allocatorOrDefault(a);
    directory.init(allocator);
    zipDosTime(unixTime, &dosTime, &dosDate);
    capacity = reserve < kZipEndRecordSize ? kZipEndRecordSize : reserve;
    bytes = static_cast<uint8_t*>(allocSized(allocator, capacity));
    if (!bytes) capacity = 0;
    return bytes != nullptr;
}

void ZipWriter::initFile(FILE* f, uint64_t at, Allocator* a) {
    *this = ZipWriter{};
    allocator = allocatorOrDefault(a);
    directory.init(allocator);
    file = f;
    position = at;
    dosTime = 0;
    dosDate = kZipDate1980;
}

namespace {

// Memory sink: room for n more bytes at the position.
bool ensureRoom(ZipWriter* w, uint64_t n) {
    if (w->position + n <= w->capacity) return true;
    uint64_t next = w->capacity * 2;
    if (next < w->position + n) next = w->position + n;
    auto* block = static_cast<uint8_t*>(allocSized(w->allocator, next));
    if (!block) return false;
    if (w->position) std::memcpy(block, w->bytes, w->position);
    freeSized(w->allocator, w->bytes);
    w->bytes = block;
    w->capacity = next;
    return true;
}

bool ensureScratch(ZipWriter* w, uint64_t n) {
    if (w->scratchSize >= n) return true;
    freeSized(w->allocator, w->scratch);
    w->scratchSize = 0;
    w->scratch = static_cast<uint8_t*>(allocSized(w->allocator, n));
    if (!w->scratch) return false;
    w->scratchSize = n;
    return true;
}

}  // namespace

bool ZipWriter::add(const char* name, const void* data, uint64_t size, bool store) {
    if (!name || (!data && size)) return false;
    size_t nameLength = strnlen(name, kZipMaxNameBytes + 1);
    if (nameLength == 0 || nameLength > kZipMaxNameBytes) return false;
    if (directory.count >= kZipMaxEntries || size > kZipMaxOffset) return false;
    if (!file && !bytes) return false;
    uint64_t header = kZipLocalHeaderSize + nameLength;
    if (position + header > kZipMaxOffset) return false;
    // Room for the data as it is: deflating it only pays if it ends up smaller.
    uint64_t limit = kZipMaxOffset - position - header;
    uint64_t room = size < limit ? size : limit;

    uint8_t* out = nullptr;
    if (!file) {
        if (!ensureRoom(this, header + room)) return false;
        out = bytes + position + header;
    }

    ZipDirEntry e{};
    std::memcpy(e.name, name, nameLength);
    e.method = kZipStored;
    // The flag promises UTF-8; a name that is not (bytes from an old
    // archive) goes without it rather than with a false promise.
    e.flags = isUtf8Text(name, uint32_t(nameLength)) ? kZipFlagUtf8 : 0;
    e.crc32 = zipCrc32(data, size);
    e.uncompressedSize = uint32_t(size);
    e.localHeaderOffset = uint32_t(position);
    const void* payload = data;
    uint64_t payloadSize = size;

    if (!store && size > 1) {
        if (!compressor.stream && !compressor.init(allocator, kDeflateLevel)) return false;
        uint64_t tryRoom = room < size ? room : size - 1;
        if (file && !ensureScratch(this, tryRoom)) return false;
        uint64_t written = 0;
        if (compressor.compress(data, size, file ? scratch : out, tryRoom, &written)) {
            e.method = kZipDeflated;
            payload = file ? static_cast<const void*>(scratch) : out;
            payloadSize = written;
        }
    }
    if (payloadSize > room) return false;  // stored, it does not fit below the limit
    e.compressedSize = uint32_t(payloadSize);
    e.localEntrySize = uint32_t(header + payloadSize);

    if (file) {
        uint8_t head[kZipLocalHeaderSize + kZipMaxNameBytes];
        zipPutLocalHeader(head, e, dosTime, dosDate);
        if (fwrite(head, 1, header, file) != header) return false;
        if (payloadSize && fwrite(payload, 1, payloadSize, file) != payloadSize) return false;
    } else {
        zipPutLocalHeader(bytes + position, e, dosTime, dosDate);
        if (e.method == kZipStored && size) std::memcpy(out, data, size);
    }
    position += header + payloadSize;
    directory.push(e);
    return true;
}

bool ZipWriter::finish() {
    if (file) return zipWriteDirectory(file, position, directory.data, directory.count, allocator);
    if (!bytes) return false;
    uint64_t size = checkedDirectorySize(directory.data, directory.count, position, allocator);
    if (size == 0 || !ensureRoom(this, size)) return false;
    putDirectory(bytes + position, directory.data, directory.count, position, dosTime, dosDate);
    position += size;
    return true;
}

uint8_t* ZipWriter::takeBytes(uint64_t* length) {
    uint8_t* out = bytes;
    *length = out ? position : 0;
    // Room taken for entries that deflated well is given back: the caller
    // may keep the archive for a while.
    uint64_t unused = capacity - position;
    if (out && unused > 65536 && unused > position / 4) {
        if (auto* exact = static_cast<uint8_t*>(allocSized(allocator, position))) {
            std::memcpy(exact, out, position);
            freeSized(allocator, out);
            out = exact;
        }
    }
    bytes = nullptr;
    capacity = 0;
    return out;
}

void ZipWriter::free() {
    freeSized(allocator, bytes);
    freeSized(allocator, scratch);
    bytes = scratch = nullptr;
    capacity = scratchSize = 0;
    compressor.free();
    directory.free();
}

bool zipToMemory(const EntryRef* entries, uint32_t count, Allocator* allocator, uint8_t** bytes, uint64_t* length,
                 int64_t time) {
    *bytes = nullptr;
    *length = 0;
    if (count > kZipMaxEntries || (count && !entries)) return false;
    // Every entry stored, the worst case, fits the block taken at once.
    uint64_t reserve = kZipEndRecordSize;
    for (uint32_t i = 0; i < count; ++i) {
        if (!entries[i].name || entries[i].size > kZipMaxOffset) return false;
        reserve += kZipLocalHeaderSize + kZipCentralRecordSize + 2 * strnlen(entries[i].name, kZipMaxNameBytes + 1);
        reserve += entries[i].size;
    }
    uint64_t ceiling = kZipMaxOffset + uint64_t(count) * (kZipCentralRecordSize + kZipMaxNameBytes) + kZipEndRecordSize;
    if (reserve > ceiling) reserve = ceiling;

    ZipWriter w;
    if (!w.initMemory(allocator, reserve, time >= 0 ? time : int64_t(std::time(nullptr)))) return false;
    bool ok = true;
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = w.add(entries[i].name, entries[i].data, entries[i].size, zipStoresByName(entries[i].name));
    ok = ok && w.finish();
    if (ok) *bytes = w.takeBytes(length);
    w.free();
    return ok;
}

bool zipWriteEntries(FILE* file, uint64_t* position, const EntryRef* entries, const bool* storeFlags, uint32_t count,
                     Allocator* allocator, Array<ZipDirEntry>* directory) {
    if (!file || fseeko(file, off_t(*position), SEEK_SET) != 0) return false;
    ZipWriter w;
    w.initFile(file, *position, allocator);
    bool ok = true;
    for (uint32_t i = 0; ok && i < count; ++i) {
        bool store = (storeFlags && storeFlags[i]) || (entries[i].name && zipStoresByName(entries[i].name));
        ok = w.add(entries[i].name, entries[i].data, entries[i].size, store);
    }
    if (ok) {
        *position = w.position;
        directory->pushMany(w.directory.data, w.directory.count);
    }
    w.free();
    return ok;
}

bool zipWriteDirectory(FILE* file, uint64_t start, const ZipDirEntry* entries, uint32_t count, Allocator* allocator) {
    allocator = allocatorOrDefault(allocator);
    uint64_t size = checkedDirectorySize(entries, count, start, allocator);
    if (!file || size == 0) return false;
    auto* buffer = static_cast<uint8_t*>(allocSized(allocator, size));
    if (!buffer) return false;
    putDirectory(buffer, entries, count, start, 0, kZipDate1980);
    bool ok = fwrite(buffer, 1, size, file) == size;
    freeSized(allocator, buffer);
    return ok;
}

}  // namespace kv
