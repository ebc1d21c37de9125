#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/edit/Refret.h"
#include "core/smart/SmartChords.h"

namespace kv {

struct Track;

// A chord on a fretted track, note k from the lowest string of the shape up.
struct ChordVoicing {
    uint32_t count;  // 0..6
    uint8_t strings[6];
    int8_t frets[6];
    uint8_t pitches[6];
};

// The fret solver's view of a track (highest fret 24 when the track stores 0).
FretContext fretContextOf(const Track& track);

// The span's chord on a fretted track: a power chord (root, fifth, octave)
// or the chord's shape, fretted on the track; the highest notes are dropped
// until the track can play the rest. count 0 when nothing fits.
void voiceChord(const Track& track, const ChordSpan& span, bool power, Allocator* allocator, ChordVoicing* out);
// voiceChord copied into the caller's lists (six bytes each); answers the count.
uint32_t chordVoicingForTrack(const Track& track, const ChordSpan& span, bool power, Allocator* allocator,
                              uint8_t* strings, int8_t* frets, uint8_t* pitches);

// assignFrets behind a process-wide cache of 64 results. out holds two bytes
// a note (string, fret). Safe from any thread.
bool assignFretsCached(const FretContext& context, const FretNote* notes, uint32_t n, uint8_t* out,
                       Allocator* allocator);

// Gives every note a string and fret on the track: all at once when the
// solver can, else each note on the string where its fret is smallest.
void fretSmartNotes(const Track& track, SmartNote* notes, uint32_t n, Allocator* allocator);

}  // namespace kv
