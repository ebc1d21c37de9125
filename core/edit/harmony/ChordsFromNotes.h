#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/smart/SmartChords.h"

namespace kv {

struct Document;

// One pass of a clip on the time line: a placement that repeats its clip
// yields one span per repeat.
struct NoteSpan {
    uint32_t track;  // the track row's id
    uint32_t clip;   // the clip content's id
    int64_t start;   // song tick where the pass begins
    int64_t length;  // ticks from the pass to the end of the placement
    int32_t voice;
    int32_t pass;    // passes of the clip on the voice begun before this one
};

// Passes a single call collects at most; a clip of a few ticks spanned over
// the whole song stops here instead of filling memory.
constexpr uint32_t kMaxNoteSpans = 1u << 20;

// Appends the passes of every placement (table order) of the listed tracks
// whose clip exists and has a length; indices past the tracks are skipped.
void noteSpansByBar(const Document& doc, const uint32_t* trackIndices, uint32_t count, Array<NoteSpan>* out);

// Adds the named chord symbols heard in the spans (a chord past its clip's
// end or its pass's end is not heard), with the diagram when there is one.
void chordsOfSpans(const Document& doc, const NoteSpan* spans, uint32_t count, SmartChordArray* out);

// The chords of the song on the listed tracks: the chords track's when it
// holds any, else the chord symbols written on the tracks, else (with
// `guess`) one or two chords a bar named from the notes. `out` is emptied first.
void chordsFromNotes(const Document& doc, const uint32_t* trackIndices, uint32_t count, bool guess,
                     SmartChordArray* out);

// The key, in fifths, whose major scale the pitch-class durations fit best,
// tonic and fifth weighted up; ties go to fewer accidentals.
int32_t keyOfPitchClassDurations(const double durations[12]);

}  // namespace kv
