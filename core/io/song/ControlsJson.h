#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/io/song/ControlsTables.h"
#include "core/io/json/Json.h"

namespace kv {

struct Document;

// The song file entry "controls.json": the MIDI control mappings learned for
// settings of the song's own devices, the MIDI output routes of its tracks
// and the practice runs with their scores, plus the "controls" and "outputs"
// elements this build could not use, kept to be written back.

// Kept sections of controls.json.
constexpr uint8_t kKeptOutputElements = 13;
constexpr uint8_t kKeptControlElements = 14;

// Writes the JSON array of the mappings that pass ControlMapping::isValid,
// one object a line.
void controlMappingsToJson(JsonWriter* w, const ControlMapping* mappings, uint32_t count);
// Reads the valid mappings of an array's object elements in order, at most max.
uint32_t controlMappingsFromJson(JsonNode* array, ControlMapping* out, uint32_t max);

// "cc" ... "bend" and "action" ... "master volume"; unknown words give 0.
uint8_t controlMessageByName(const char* name);
uint8_t controlTargetByName(const char* name);

// Whether the song writes the entry: it holds a mapping, a route, a practice
// result, or a kept "outputs" or "controls" element.
bool hasControlsEntry(const Document& doc);

// Appends the entry's text; false, out unchanged, when the song writes none.
bool writeControlsJson(const Document& doc, Array<char>* out);

// Empties the song's mappings, routes and practice results and fills them
// from an entry's text (null for none). Bad elements are skipped; nothing
// here fails a read.
void readControlsJson(Document* doc, const char* text, uint64_t length);

}  // namespace kv
