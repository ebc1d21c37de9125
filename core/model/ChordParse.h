#pragma once

#include <cstdint>

namespace kv {

// Pitch class of a capital letter A to G (C = 0); -1 for any other byte.
int32_t letterPitchClass(char c);
// Letter index of a capital A to G (0 C .. 6 B); -1 for any other byte.
int32_t letterIndex(char c);

// Reads one accidental sign at p: "#" or "♯" (+1), "b" or "♭" (-1). Answers the
// bytes it takes (0 when there is no sign) and sets *step. p is NUL-terminated.
uint32_t readAccidentalSign(const char* p, int32_t* step);

// Reads a chord symbol such as "F♯m7", "B♭maj7/D" or "C7♭9♯5": the root and
// bass pitch classes (the bass is the root without a slash bass) and the
// intervals above the root as a 12-bit set. False when unreadable.
bool parseChord(const char* text, int32_t* root, int32_t* bass, uint32_t* intervals);

// The symbol's pitch classes as a 12-bit set (bass included); 0 when unreadable.
uint32_t chordPitchClasses(const char* text);

// The sounding notes in semitones above the lowest C: the bass first when it
// differs from the root (the root then an octave up if it lay below), then the
// root plus each interval, rising. Answers the count written (at most capacity).
uint32_t chordPitches(const char* text, int32_t* out, uint32_t capacity);

}  // namespace kv
