#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/model/Components.h"

namespace kv {

struct Document;
struct Placement;

// The chord entity on the chords track at exactly that song tick, 0 when none.
uint64_t chordAt(const Document& doc, int64_t tick);

// Whether the chords-track placement covering the tick repeats its clip or
// shows a clip other placements show too.
bool chordsRepeatAt(const Document& doc, int64_t tick);

// The last placement (table order) of the track covering the tick whose clip
// exists and has a length; null when none.
const Placement* placementCovering(const Document& doc, uint32_t trackId, int64_t tick);

// A chord symbol of the chords track at the song tick where one pass plays it.
struct HeardChord {
    int64_t tick;
    Chord chord;
};

// Every chord of every pass of the chords track (a chord past its clip's or
// its pass's end is not heard), pass by pass in the order of the placements.
void chordsTrackHeard(const Document& doc, Array<HeardChord>* out);

// The id of the track's first voice row, 0 when none.
uint32_t firstVoiceOf(const Document& doc, uint32_t trackId);

// One bar of chord boxes.
struct ChordBar {
    uint8_t count;   // boxes, at most 8
    uint8_t repeat;  // 1 for a "%" bar: the bar before again
    char slots[8][24];  // empty: the chord before goes on
};

// Reads chord boxes such as "| C . Am7 . | F G7 | % |"; answers the number of
// bars in the text, storing the first `capacity` of them.
uint32_t readChordBoxes(const char* text, ChordBar* out, uint32_t capacity);

}  // namespace kv
