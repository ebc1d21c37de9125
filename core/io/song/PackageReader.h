#pragma once

#include <cstdint>

#include "core/base/Arena.h"
#include "core/io/json/Json.h"

namespace kv {

struct Archive;
struct Document;
struct SongJsonReader;
struct SongPackage;

// The package reader: decides whether bytes are a song file of this format
// and version, reads song.json into a Document and, in the full read, the
// media, view.json, controls.json and every entry this build does not make
// itself (kept in the package to be written back unchanged). Answers one of
// the kSongFile... results of SongPackage.h.

// What one read may inflate, all entries together: as much as the largest
// entry may hold. Entries beyond it are left out (and counted as dropped), or
// refuse the song when it cannot be read without them.
constexpr uint64_t kPackageReadBytes = uint64_t(1) << 30;

// Restores the media that song.json's root describes from the archive.
using PackageMediaReader = void (*)(Archive* archive, JsonNode* root, SongJsonReader* reader);
// Restores what lives beside song.json; arena takes the JSON it parses.
using PackageSideReader = void (*)(Archive* archive, Document* doc, SongPackage* package, Arena* arena);

// doc must be freshly initialised and package initialised; the bytes stay the
// caller's. On any result but kSongFileRead the caller discards the Document.
int readSongPackage(const void* bytes, uint64_t length, Document* doc, SongPackage* package, PackageMediaReader media,
                    PackageSideReader side);

// The full read: song, media, view state, controls and kept entries.
int readSong(const void* bytes, uint64_t length, Document* doc, SongPackage* package);
// The song alone: the package's view state and kept entries stay as they were.
int readSongPlain(const void* bytes, uint64_t length, Document* doc, SongPackage* package);

// view.json into the package's view state, controls.json into the Document
// (its lists emptied even without the entry), and the archive's entries that
// are no writer names in place of the package's kept entries.
void readSideEntries(Archive* archive, Document* doc, SongPackage* package, Arena* arena);

}  // namespace kv
