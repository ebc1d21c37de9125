#pragma once

#include <cstdint>

namespace kv {

// Spelled pitch classes counted in fifths from C: 0 C, 1 G, 2 D ... 7 C♯;
// -1 F, -2 B♭ ... -7 C♭. The same count is a key signature (sharps positive).

// Reads the note name at the start of the text: a capital A to G, then any
// run of "#", "b", "♯", "♭". False for null or a text not starting A to G.
bool fifthsOfNoteName(const char* text, int32_t* outFifths);

// The letter (index into "CDEFGAB") and accidentals (sharps positive) of a
// place on the line of fifths.
void noteNameOfFifths(int32_t fifths, int32_t* outLetter, int32_t* outAccidentals);

// Where a pitch class (taken mod 12) sits from F♯/G♭ to B: -6 ... 5, flats
// for the black keys (C♯ reads -5, D♭).
int32_t pitchClassFifths(int32_t pitchClass);

// The engraver's names for the two conversions above.
inline bool chordRootFifths(const char* symbol, int32_t* outFifths) { return fifthsOfNoteName(symbol, outFifths); }
inline void fifthsToStep(int32_t fifths, int32_t* outStep, int32_t* outAlter) {
    noteNameOfFifths(fifths, outStep, outAlter);
}

}  // namespace kv
