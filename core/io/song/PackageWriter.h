#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/io/zip/EntryRef.h"
#include "core/io/zip/ZipUpdate.h"

namespace kv {

struct Document;
struct SongPackage;
struct ViewState;

// The package writer: a Document and what travels with it as the ordered
// entries of one song file: format.json, song.json, view.json (with a view
// state), controls.json (when the song has controls), the extra entries as
// given, the media entries, then the package's kept entries that are neither
// writer names nor replaced by an extra entry of the same name.

constexpr const char* kSongFormatName = "zarn-json";
constexpr int64_t kSongFormatVersion = 2;

// Receives the whole entry list once; what it answers is the writer's answer.
// The entries' bytes live only until the sink returns.
using PackageSink = int (*)(const EntryRef* entries, uint32_t count, void* user);

// time: seconds since 1970 for format.json's "createdAt"; negative means now.
int writeSongPackage(const Document& doc, const ViewState* view, const SongPackage* kept, const EntryRef* extras,
                     uint32_t extraCount, Allocator* allocator, PackageSink sink, void* user, int64_t time = -1);

// The song file as a ZIP archive in memory: 1 with *bytes a sized block of the
// allocator (free with freeSized) and *length set; 0 with null and 0. The
// archive's entries carry the same time as "createdAt".
int writeSong(const Document& doc, const ViewState* view, const SongPackage* kept, const EntryRef* extras,
              uint32_t extraCount, Allocator* allocator, uint8_t** bytes, uint64_t* length, int64_t time = -1);

// Saves the song to the file at path, reusing the entries of the file named
// in keepNames (stored takes whose audio did not change) as they lie on disk:
// the new entries are appended behind the old archive, or the file is
// rewritten compactly once enough of it is dead. The old file stays whole
// until the new one is complete on disk. A keep name that the writer also
// makes this time is written anew instead. 1 on success, 0 when the save
// failed (the file then still holds the song it held before).
int writeSongFile(const char* path, const Document& doc, const ViewState* view, const SongPackage* kept,
                  const EntryRef* extras, uint32_t extraCount, const char* const* keepNames, uint32_t keepCount,
                  Allocator* allocator, ZipUpdateResult* result = nullptr, int64_t time = -1);

}  // namespace kv
