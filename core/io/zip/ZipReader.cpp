#include "core/io/zip/ZipReader.h"

#include <cstring>

#include "core/io/zip/ZipFormat.h"
#include "core/io/zip/ZipNames.h"

namespace kv {

bool Archive::openMemory(const void* data, uint64_t size, Allocator* a) {
    if (isOpen) close();
    allocator = allocatorOrDefault(a);
    bytes = nullptr;
    length = 0;
    if (!data) return false;
    central.init(allocator);
    ZipSource source{static_cast<const uint8_t*>(data), nullptr, size};
    if (!central.locate(source)) {
        central.free();
        return false;
    }
    bytes = static_cast<const uint8_t*>(data);
    length = size;
    inflater.init(allocator);
    extractBudget = UINT64_MAX;
    overBudget = false;
    isOpen = true;
    return true;
}

void Archive::close() {
    if (!isOpen) return;
    central.free();
    inflater.free();
    bytes = nullptr;
    length = 0;
    isOpen = false;
}

uint32_t Archive::count() const { return isOpen ? central.items.count : 0; }

const ZipItem* Archive::item(uint32_t index) const {
    return isOpen && index < central.items.count ? &central.items.data[index] : nullptr;
}

bool Archive::isDirectory(uint32_t index) const {
    const ZipItem* it = item(index);
    if (!it) return false;
    return (it->nameLength > 0 && it->name[it->nameLength - 1] == '/') ||
           (it->externalAttributes & kZipDosDirectory) != 0;
}

bool Archive::entryName(uint32_t index, char* buffer, uint32_t size) const {
    const ZipItem* it = item(index);
    if (!it || !buffer || size == 0 || isDirectory(index)) return false;
    uint32_t n = it->nameLength < size - 1 ? it->nameLength : size - 1;
    std::memcpy(buffer, it->name, n);
    buffer[n] = 0;
    return true;
}

uint64_t Archive::entrySize(uint32_t index) const {
    const ZipItem* it = item(index);
    return it && !isDirectory(index) ? it->uncompressedSize : 0;
}

int64_t Archive::find(const char* name) const {
    if (!isOpen || !name) return -1;
    size_t n = std::strlen(name);
    if (n > 0xFFFF) return -1;
    int64_t exact = central.find(name, uint32_t(n));
    if (exact >= 0) return exact;
    int64_t found = -1;
    for (uint32_t i = 0; i < central.items.count; ++i) {
        const ZipItem& it = central.items.data[i];
        if (it.nameLength != n || !zipNamesEqualIgnoringCase(it.name, name, uint32_t(n))) continue;
        if (found >= 0) return -1;  // ambiguous
        found = i;
    }
    return found;
}

uint8_t* Archive::extract(uint32_t index, uint64_t* length, uint64_t maxSize) {
    *length = 0;
    overBudget = false;
    const ZipItem* it = item(index);
    if (!it || (it->flags & (kZipFlagEncrypted | kZipFlagStrongEncryption))) return nullptr;
    if (it->method != kZipStored && it->method != kZipDeflated) return nullptr;
    uint64_t size = it->uncompressedSize;
    if (size > maxSize) return nullptr;
    if (size > extractBudget) {
        overBudget = true;
        return nullptr;
    }
    // locate checked that the data lies inside the archive.
    ZipOutBlock block{allocator, true, nullptr, 0, 0};
    bool ok = zipDecodeToBlock(it->method, bytes + it->dataOffset, it->compressedSize, size, it->crc32, &inflater,
                               &block);
    // What was inflated counts, whether it was kept or not.
    extractBudget -= block.produced < extractBudget ? block.produced : extractBudget;
    if (!ok) return nullptr;
    *length = size;
    return block.bytes;
}

uint8_t* Archive::extractByName(const char* name, uint64_t* length, uint64_t maxSize) {
    *length = 0;
    int64_t index = find(name);
    return index < 0 ? nullptr : extract(uint32_t(index), length, maxSize);
}

}  // namespace kv
