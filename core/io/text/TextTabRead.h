#pragma once

#include <cstdint>

namespace kv {

struct Document;

// What a read of plain-text tab found.
struct TextTabReport {
    int32_t tracks;
    int32_t systems;
    int32_t barsPlayed;
    int32_t notesPut;
    int32_t chords;
    int32_t lyrics;
    int32_t repeats;
    int32_t drumHitsDropped;
};

constexpr int kTextTabRead = 0;
constexpr int kTextTabNoSystem = 1;  // no tab system in the text
constexpr int kTextTabNoNotes = 2;   // systems, but not one note

// Reads plain-text tablature into an empty Document: its systems (runs of
// adjacent tab lines) become strings or drum tracks, the rhythm taken from the
// spacing of the characters, with the chords, palm mutes, lyrics, section
// names and repeats written around them; every bar 4/4 at 120. The import
// model and its assembly build the song. On any answer but kTextTabRead the
// caller discards the Document.
int readTextTab(const char* text, uint64_t length, Document* doc, TextTabReport* report);

}  // namespace kv
