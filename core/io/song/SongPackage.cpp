#include "core/io/song/SongPackage.h"

#include <cstring>

#include "core/io/zip/ZipNames.h"
#include "core/model/Document.h"

namespace kv {

namespace {

constexpr const char* kWriterNames[] = {"format.json", "song.json", "view.json", "thumbnail.png", "controls.json"};
constexpr const char* kWriterFolders[] = {"impulses/", "captures/", "fonts/", "sheets/", "plugins/", "takes/"};

}  // namespace

void SongPackage::init(Allocator* a) {
    allocator = allocatorOrDefault(a);
    entries.init(allocator);
    std::memset(static_cast<void*>(&view), 0, sizeof view);
    hasView = false;
    droppedCount = 0;
    formatVersion = 0;
    baseFolder = nullptr;
}

bool SongPackage::put(const char* name, const void* data, uint64_t length) {
    if (!name) return false;
    size_t nameLength = strnlen(name, kPackageNameBytes);
    // The names travel into archives that others unpack: only names that
    // stay inside the folder they are unpacked to.
    if (nameLength >= kPackageNameBytes || !isSafeEntryName(name, uint32_t(nameLength))) return false;
    if (length && !data) return false;
    uint8_t* block = static_cast<uint8_t*>(allocSized(allocator, length));
    if (!block) return false;
    if (length) std::memcpy(block, data, length);

    for (PackageEntry& e : entries) {
        if (std::strcmp(e.name, name) != 0) continue;
        freeSized(allocator, e.data);
        e.data = block;
        e.length = length;
        return true;
    }
    PackageEntry e;
    std::memset(e.name, 0, sizeof e.name);
    std::memcpy(e.name, name, nameLength);
    e.data = block;
    e.length = length;
    entries.push(e);
    return true;
}

const PackageEntry* SongPackage::find(const char* name) const {
    if (!name) return nullptr;
    for (const PackageEntry& e : entries)
        if (std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

void SongPackage::clear() {
    for (PackageEntry& e : entries) freeSized(allocator, e.data);
    entries.free();
}

bool isWriterEntryName(const char* name) {
    if (!name) return false;
    for (const char* n : kWriterNames)
        if (std::strcmp(name, n) == 0) return true;
    for (const char* folder : kWriterFolders)
        if (std::strncmp(name, folder, std::strlen(folder)) == 0) return true;
    return false;
}

bool isWriterEntryNameIgnoringCase(const char* name) {
    if (!name) return false;
    size_t n = std::strlen(name);
    for (const char* w : kWriterNames)
        if (std::strlen(w) == n && zipNamesEqualIgnoringCase(name, w, uint32_t(n))) return true;
    for (const char* folder : kWriterFolders) {
        size_t f = std::strlen(folder);
        if (n >= f && zipNamesEqualIgnoringCase(name, folder, uint32_t(f))) return true;
    }
    return false;
}

int countStoredTakes(const Document& doc) {
    int count = 0;
    if (doc.media.items.count == 0 || doc.contents.count == 0) return 0;
    for (const MediaSource* s : doc.media.items) {
        if (!s->take[0] || !s->keptInSong || s->id <= 0) continue;
        for (const StoredClip& c : doc.contents) {
            if (c.source != uint32_t(s->id)) continue;
            ++count;
            break;
        }
    }
    return count;
}

}  // namespace kv
