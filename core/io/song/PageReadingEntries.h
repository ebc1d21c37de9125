#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/read/ReadSheets.h"

namespace kv {

// What Read Music read on one page, as the song file keeps it (the entry
// "sheets/<sheet>/<page>-reading.json"), and the text forms of the Read Music
// layers.

constexpr const char* kReadingFormat = "zarn-omr-reading/1";

// Read Music layers.
constexpr uint32_t kLayerChecks = 1;
constexpr uint32_t kLayerStaves = 2;
constexpr uint32_t kLayerSymbols = 4;
constexpr uint32_t kLayerConfidence = 8;
constexpr uint32_t kLayerText = 16;
constexpr uint32_t kLayerReading = 32;
constexpr uint32_t kLayerCleanup = 64;
constexpr uint32_t kAllLayers = 127;

// The entry's text (out is emptied first): boxes rounded to 0.1, scores to
// 0.001, one symbol a line.
void readingToJson(const PageReading& reading, Array<char>* out);

// Fills the reading from an entry's text; false, the reading untouched, when
// the text does not parse, is no object or names another format. Symbols of
// an unknown class, with a out of range or fewer than 13 numbers are skipped.
bool readingFromJson(const char* text, uint64_t length, PageReading* reading);

// Words separated by spaces or commas ("all" for every layer); other words
// are passed over. Null gives 0.
uint32_t readingLayersFromText(const char* text);
// The word of a single layer bit; "" for anything else.
const char* readingLayerName(uint32_t bits);

}  // namespace kv
