#pragma once

#include <cstdint>

#include "core/io/json/Json.h"
#include "core/audio/effects/SoundBank.h"
#include "core/io/song/MediaEntries.h"

// What the media writer and reader share between their files.

namespace kv {

// The members an impulse response or an amp capture is described by, from
// "id" to "standIn", in the object being written (the song's media list and
// a track's sound text share them).
void writeImpulseMembers(JsonWriter* w, const ImpulseRecord& r);
void writeCaptureMembers(JsonWriter* w, const CaptureRecord& r);

// Adds an entry; the name is copied into the store, the bytes are borrowed.
void addMediaEntry(MediaEntries* out, const char* name, const void* data, uint64_t size);

// The "sheets" member and its entries: PDFs, page pictures, then readings.
void writeSheetsSection(const Document& doc, JsonWriter* w);
void addSheetEntries(const Document& doc, MediaEntries* out);
void readSheetsSection(Archive* archive, JsonNode* sheets, SongJsonReader* reader);

// An entry's bytes (a sized block of the archive's allocator, free with
// freeSized), or null when there is none or it is larger than maxSize.
uint8_t* extractEntry(Archive* archive, const char* name, uint64_t maxSize, uint64_t* length);
void releaseEntry(Archive* archive, uint8_t* bytes);

}  // namespace kv
