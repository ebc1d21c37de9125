#pragma once

#include <cstdint>

#include "core/io/json/Json.h"

namespace kv {

struct Document;
struct SongJsonReader;

// song.json: the whole Document as one JSON object, written by writeSongJson
// and read section by section into a fresh Document.

// What the package reader adds to a read of the song text.
struct SongJsonReadOptions {
    uint32_t formatVersion;  // "version" of format.json; 1 or less moves legato marks
    bool keepUnread;         // keep the members no reader used (the full read)
    // Reads the media entries of the package; called after the recordings,
    // before the kits. Null for none.
    void (*media)(void* user, JsonNode* root, SongJsonReader* reader);
    void* mediaUser;
};

// Results of reading the song text.
constexpr int kSongJsonRead = 0;
constexpr int kSongJsonDamaged = 4;  // not JSON, not an object, or "ppq" not 960

constexpr int64_t kSongJsonPpq = 960;

// Appends the song's object to the writer (pretty form, ending in a line
// feed). Media paths inside baseFolder (null for none) are written relative.
void writeSongJson(const Document& doc, JsonWriter* writer, const char* baseFolder);

// Reads a parsed song.json into `doc`, a Document just made. Refused rows and
// values are left out and counted into droppedCount (may be null); the tree
// must outlive the call. Answers kSongJsonRead or kSongJsonDamaged.
int readSongJsonRoot(JsonNode* root, Document* doc, const SongJsonReadOptions& options, uint32_t* droppedCount);

// The same from text, parsed into an arena of the Document's allocator.
int readSongJson(const char* text, uint64_t length, Document* doc, const SongJsonReadOptions& options,
                 uint32_t* droppedCount);

// Cover styles and origins by name: "auto" ... "title", and "" / "read" /
// "musicxml"; null or an unknown name gives 0. The name of a value out of
// range is that of 0 for kinds and "" for sources.
uint8_t coverKindFromName(const char* name);
uint8_t coverSourceFromName(const char* name);
const char* coverKindName(uint8_t kind);
const char* coverSourceName(uint8_t source);

}  // namespace kv
