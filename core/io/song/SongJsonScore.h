#pragma once

#include <cstdint>

#include "core/io/json/Json.h"
#include "core/model/ScoreRecords.h"

namespace kv {

struct SongJsonOut;
struct SongJsonReader;

// How a song is engraved: "style", "presentations", and the score rows
// "smart", "clefs", "readBars" and "ignoreZones".

// Writes the style members that `mask` selects (ScoreStyleGroup bits) into
// the object being written. The song's own style (songStyle) leaves out
// "tabStaves" and "fingers" at their defaults.
void scoreStyleToJson(JsonWriter* w, const ScoreStyle& style, uint32_t mask, bool songStyle);

// Reads a style object over the default style; the mask gets the groups of
// the keys present. False, outputs untouched, when a value is refused.
bool scoreStyleFromJson(JsonNode* object, ScoreStyle* style, uint32_t* mask);

// The clef of a name: "auto" -1, "treble" 0, "treble8vb" 1, "bass" 2,
// "bass8vb" 3; -2 for any other text.
int32_t clefFromName(const char* name);

void writeStyle(SongJsonOut& out);
void writePresentations(SongJsonOut& out);
void writeSmartParts(SongJsonOut& out);
void writeClefs(SongJsonOut& out);
void writeReadBars(SongJsonOut& out);
void writeIgnoreZones(SongJsonOut& out);

void readStyleRow(SongJsonReader& r, JsonNode* node);
void readPresentationRows(SongJsonReader& r, JsonNode* node);
void readSmartPartRows(SongJsonReader& r, JsonNode* node);
void readClefRows(SongJsonReader& r, JsonNode* node);
void readReadBarRows(SongJsonReader& r, JsonNode* node);
void readIgnoreZoneRows(SongJsonReader& r, JsonNode* node);

}  // namespace kv
