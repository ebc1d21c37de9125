#pragma once

#include <cstdint>

#include "core/base/Arena.h"
#include "core/base/Array.h"
#include "core/io/zip/EntryRef.h"
#include "core/io/json/Json.h"

namespace kv {

struct Archive;
struct Document;
struct SongJsonReader;

// The media a song carries beside its rows: impulse responses, plugin
// states, amp captures, score fonts and Read Music sheets with their page
// readings. song.json describes each item; package entries hold the bytes.

// Writes the song.json members "sheets", "impulses", "plugins", "captures"
// and "fonts", in that order, each only when it has items.
void writeMediaSections(const Document& doc, JsonWriter* writer);

// The package entries that hold the media's bytes, in the order a song file
// stores them: impulse responses, fonts, captures, PDF sheets, page pictures,
// page readings, plugin states. Names and made texts live in `store`; other
// bytes are the Document's own, so the Document must not change while the
// entries are in use.
struct MediaEntries {
    Array<EntryRef> entries;
    Arena store;

    void init(Allocator* allocator);
    void free();
};
void collectMediaEntries(const Document& doc, MediaEntries* out);

// Restores the media of a read song: the sections "impulses", "plugins",
// "captures", "fonts" and "sheets" of song.json's root object (each read
// only when it is an array) with the entries they name from the archive.
// Every item that cannot be restored is counted as dropped; nothing fails
// the read.
void readMediaEntries(Archive* archive, JsonNode* root, SongJsonReader* reader);

}  // namespace kv
