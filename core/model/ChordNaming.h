#pragma once

#include <cstdint>

namespace kv {

// The name of a pitch class (0..11) as chord symbols spell it in a key given
// in fifths: sharps from 3 sharps up, flats from 2 flats down, else C♯ E♭ F♯ A♭ B♭.
const char* pitchClassNameInKey(int32_t pitchClass, int32_t keyFifths);

// Finds the chord quality row and root that best explain a 12-bit pitch-class
// set, preferring `preferredRoot` (-1 for none). False when no row fits.
bool matchChordQuality(uint32_t pitchClasses, int32_t preferredRoot, int32_t* root, int32_t* row);

// Names the chord a pitch-class set makes over a bass pitch class, spelled in
// the key. Answers the length written; 0 and an empty `out` when there is no
// name or it does not fit.
uint32_t nameChordFromPitchClasses(uint32_t pitchClasses, int32_t bass, int32_t keyFifths, char* out,
                                   uint32_t size);

// Names the chord of MIDI pitches (negative entries ignored). A bass of -1 means
// the lowest pitch, which then is not counted again among the chord's notes.
uint32_t nameChordOfPitches(const int32_t* pitches, uint32_t count, int32_t bass, int32_t keyFifths,
                            char* out, uint32_t size);

}  // namespace kv
