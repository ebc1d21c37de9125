#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/edit/Editor.h"

namespace kv {

// The fretted instrument a passage is fingered for.
struct FretContext {
    uint8_t stringCount;  // 1..16
    uint8_t tuning[16];   // open-string pitches, string 0 (the highest) first
    uint8_t capo;         // frets count from the capo
    uint8_t maxFret;      // highest fret allowed
    float handStart;      // hand position before the first group; below 1: no preference
    float openStringCost; // added to the built-in term of each open string
};

// One note known only by pitch. Notes come sorted by start; equal starts form a group.
struct FretNote {
    int64_t start;   // ticks
    uint8_t pitch;   // MIDI pitch
    int64_t length;  // ticks; 0 when not given
};

// One fingering of a group: the string and fret of each of its notes in group
// order, the rest 0.
struct FretCandidate {
    uint8_t strings[16];
    uint8_t frets[16];
    float cost;
};

constexpr uint32_t kFretCandidateBudget = 2048;  // fingerings produced per group
constexpr uint32_t kFretCandidatesKept = 48;     // cheapest ones searched per group
constexpr uint32_t kFretPositions = 24;          // highest hand position

// The fingerings of one group of `count` notes, cheapest first (ties by
// strings, then frets), at most kFretCandidatesKept of them, into out. Answers
// how many; 0 when the group cannot be fingered or is larger than the strings.
uint32_t fretCandidates(const FretContext& context, const FretNote* notes, uint32_t count,
                        FretCandidate* out);

// Strings and frets for a whole passage with the least total effort: writes
// two bytes a note (string, fret) into out. True when every note was placed
// (an empty passage too); on false out is left untouched.
bool assignFrets(const FretContext& context, const FretNote* notes, uint32_t count, uint8_t* out,
                 Allocator* allocator);

// assignFrets for imported notes: moves pitches out of the instrument's range
// by octaves into it (counted in *moved when given), drops repeated pitches
// and the middle notes of chords that cannot be played (keep[i] = 0), then
// places the kept notes. Dropped notes' outputs are not written. False when
// nothing was kept or the kept notes could not be placed (then every keep flag is 0).
bool chooseImportFrets(const FretContext& context, FretNote* notes, uint32_t count, uint8_t* out,
                       uint8_t* keep, uint32_t* moved, Allocator* allocator);

// Re-fingers the given notes (one fretted track) as one step "Re-fret", their
// graces following. 1 for a handle that is no fretted note, 3 for notes of
// several tracks or of a drum track, 2 when the notes cannot all be placed.
EditResult refret(Editor* editor, const uint64_t* notes, uint32_t count);

}  // namespace kv
