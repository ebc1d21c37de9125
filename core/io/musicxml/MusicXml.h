#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/io/import/ImportModel.h"

namespace kv {

struct Document;

// What a MusicXML import read and put; counts are 0 where a step did not run.
struct MusicXmlImportReport {
    int32_t parts;  // part elements matched to a score-part
    int32_t tracks;
    int32_t bars;
    int32_t barsPlayed;
    int32_t notesPut;
    int32_t notesFretted;      // given a string and fret after reading
    int32_t notesOctaveMoved;  // moved by octaves into the instrument's range
    int32_t notesDropped;
    int32_t chordSymbols;
    int32_t slurs;
    char title[64];
    char composer[64];
};

// Answers of readMusicXml.
constexpr int32_t kMusicXmlImported = 0;
constexpr int32_t kMusicXmlNotMusicXml = 1;   // empty, not XML, or another root
constexpr int32_t kMusicXmlBadPackage = 2;    // broken .mxl, or a timewise score
constexpr int32_t kMusicXmlUnreadable = 3;    // XML that does not parse, or no part/bar
constexpr int32_t kMusicXmlNothingBuilt = 4;  // no note could be put

// Reads an uncompressed MusicXML document (UTF-8 or UTF-16) or a compressed
// .mxl package into the empty `doc`. The report (may be null) is filled on
// every path. Everything taken from the Document's allocator is given back
// before returning.
int32_t readMusicXml(const void* bytes, uint64_t length, Document* doc, MusicXmlImportReport* report);

// The reading part of readMusicXml: the file into an initialised import
// model, strings and frets chosen, notes ordered by bar; no Document is
// touched. Answers 0 or the codes 1 to 3; the model is the caller's to free.
int32_t readMusicXmlModel(const void* bytes, uint64_t length, Allocator* allocator, ImportScore* score,
                          MusicXmlImportReport* report);

// The English sentence a user is shown for an answer of readMusicXml.
const char* musicXmlResultText(int32_t result);

}  // namespace kv
