#include "core/io/song/PackageWriter.h"

#include <cstring>
#include <ctime>

#include "core/base/Array.h"
#include "core/io/song/ControlsJson.h"
#include "core/io/json/Json.h"
#include "core/io/song/MediaEntries.h"
#include "core/io/song/SongJson.h"
#include "core/io/song/SongPackage.h"
#include "core/io/song/ViewState.h"
#include "core/io/zip/ZipWriter.h"
#include "core/model/Document.h"

namespace kv {

namespace {

void writeFormatJson(JsonWriter* w, int64_t time) {
    time_t t = time < 0 ? std::time(nullptr) : time_t(time);
    char stamp[32] = "1970-01-01T00:00:00Z";
    struct tm utc;
    if (gmtime_r(&t, &utc)) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    w->beginObject();
    w->key("format");
    w->string(kSongFormatName);
    w->key("version");
    w->integer(kSongFormatVersion);
    w->key("createdAt");
    w->string(stamp);
    w->endObject();
}

bool isExtraName(const char* name, const EntryRef* extras, uint32_t extraCount) {
    for (uint32_t i = 0; i < extraCount; ++i)
        if (extras[i].name && std::strcmp(extras[i].name, name) == 0) return true;
    return false;
}

EntryRef textEntry(const char* name, const JsonWriter& w) { return {name, w.out.data, w.out.count}; }

struct MemoryOut {
    Allocator* allocator;
    uint8_t** bytes;
    uint64_t* length;
    int64_t time;
};

int memorySink(const EntryRef* entries, uint32_t count, void* user) {
    auto* out = static_cast<MemoryOut*>(user);
    return zipToMemory(entries, count, out->allocator, out->bytes, out->length, out->time) ? 1 : 0;
}

struct FileOut {
    const char* path;
    const char* const* keepNames;
    uint32_t keepCount;
    Allocator* allocator;
    ZipUpdateResult* result;
};

// A take this save writes anew replaces the copy in the file, so it is not
// kept: an archive never holds two entries of one name.
int fileSink(const EntryRef* entries, uint32_t count, void* user) {
    auto* out = static_cast<FileOut*>(user);
    Array<const char*> keep;
    keep.init(out->allocator);
    for (uint32_t i = 0; i < out->keepCount; ++i) {
        const char* name = out->keepNames[i];
        if (name && isExtraName(name, entries, count)) continue;
        keep.push(name);
    }
    bool ok = zipUpdate(out->path, keep.data, keep.count, entries, nullptr, count, out->allocator, out->result);
    keep.free();
    return ok ? 1 : 0;
}

}  // namespace

int writeSongPackage(const Document& doc, const ViewState* view, const SongPackage* kept, const EntryRef* extras,
                     uint32_t extraCount, Allocator* allocator, PackageSink sink, void* user, int64_t time) {
    allocator = allocatorOrDefault(allocator);
    if (!extras) extraCount = 0;

    JsonWriter format, song, viewText;
    format.init(allocator);
    song.init(allocator);
    viewText.init(allocator);
    Array<char> controls;
    controls.init(allocator);
    MediaEntries media;
    media.init(allocator);
    Array<EntryRef> entries;
    entries.init(allocator);
    entries.grow(8);

    writeFormatJson(&format, time);
    entries.push(textEntry("format.json", format));

    writeSongJson(doc, &song, kept ? kept->baseFolder : nullptr);
    entries.push(textEntry("song.json", song));

    if (view) {
        writeViewState(*view, &viewText);
        entries.push(textEntry("view.json", viewText));
    }
    if (writeControlsJson(doc, &controls)) entries.push({"controls.json", controls.data, controls.count});

    entries.pushMany(extras, extraCount);

    collectMediaEntries(doc, &media);
    entries.pushMany(media.entries.data, media.entries.count);

    if (kept) {
        for (const PackageEntry& e : kept->entries) {
            if (isWriterEntryName(e.name) || isExtraName(e.name, extras, extraCount)) continue;
            entries.push({e.name, e.data, e.length});
        }
    }

    int result = sink(entries.data, entries.count, user);

    entries.free();
    media.free();
    controls.free();
    viewText.free();
    song.free();
    format.free();
    return result;
}

int writeSong(const Document& doc, const ViewState* view, const SongPackage* kept, const EntryRef* extras,
              uint32_t extraCount, Allocator* allocator, uint8_t** bytes, uint64_t* length, int64_t time) {
    uint8_t* ignoredBytes;
    uint64_t ignoredLength;
    MemoryOut out{allocatorOrDefault(allocator), bytes ? bytes : &ignoredBytes, length ? length : &ignoredLength,
                  time};
    *out.bytes = nullptr;
    *out.length = 0;
    int built = writeSongPackage(doc, view, kept, extras, extraCount, allocator, memorySink, &out, time);
    if (!bytes && built) freeSized(out.allocator, ignoredBytes);
    return built;
}

int writeSongFile(const char* path, const Document& doc, const ViewState* view, const SongPackage* kept,
                  const EntryRef* extras, uint32_t extraCount, const char* const* keepNames, uint32_t keepCount,
                  Allocator* allocator, ZipUpdateResult* result, int64_t time) {
    if (result) *result = ZipUpdateResult{};
    if (!path || !*path || (keepCount && !keepNames)) return 0;
    FileOut out{path, keepNames, keepCount, allocatorOrDefault(allocator), result};
    return writeSongPackage(doc, view, kept, extras, extraCount, allocator, fileSink, &out, time);
}

}  // namespace kv
