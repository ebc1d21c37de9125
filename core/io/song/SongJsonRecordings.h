#pragma once

#include <cstdint>

#include "core/io/json/Json.h"

namespace kv {

struct SongJsonOut;
struct SongJsonReader;

// What a song holds besides notes and mix: "recordings" with their "sync"
// pins, "markers", "info", "playlists" (and "playlistOn"), "takes" and
// "layers".

// A playlist's steps read in place k get order 16 x k unless the file gives one.
constexpr uint32_t kStepOrderGap = 16;

void writeRecordings(SongJsonOut& out);
void writeSync(SongJsonOut& out);
void writeMarkers(SongJsonOut& out);
void writeInfo(SongJsonOut& out);
void writePlaylists(SongJsonOut& out);  // "playlists" then "playlistOn"
void writeTakes(SongJsonOut& out);
void writeLayers(SongJsonOut& out);

void readRecordingRows(SongJsonReader& r, JsonNode* node);
void readSyncPins(SongJsonReader& r, JsonNode* node);
void readMarkerRows(SongJsonReader& r, JsonNode* node);
void readInfoRow(SongJsonReader& r, JsonNode* node);
void readPlaylistRows(SongJsonReader& r, JsonNode* node);
// The playlist in use; read after the playlists.
void readPlaylistOn(SongJsonReader& r, JsonNode* node);
void readTakeRows(SongJsonReader& r, JsonNode* node);
void readLayerRows(SongJsonReader& r, JsonNode* node);

// The package entry of a take's audio, "takes/<take id>.wav", cut to fit
// (size - 1 bytes and a NUL; nothing written when size is 0). Answers the
// full length.
uint32_t takeEntryName(const char* takeId, char* out, uint32_t size);

}  // namespace kv
