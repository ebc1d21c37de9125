#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/model/Components.h"

namespace kv {

// What a transposition did, in this order of counts.
struct TransposeResult {
    uint32_t notesMoved;
    uint32_t stringsChanged;  // notes that changed string when re-fretted
    uint32_t unplayable;      // notes left off the neck after re-fretting
    uint32_t chordsMoved;
    uint32_t keysMoved;
};

// The part of one clip content that moves.
struct NoteGroup {
    int32_t clip;
    Array<uint64_t> notes;
    Array<uint64_t> chords;
};

// At most one group per clip, in the order first asked for.
struct NoteGroups {
    Array<NoteGroup> groups;
    uint8_t moveKeys;  // the key signatures move too

    void init(Allocator* a);
    void free();
    // The clip's group, appended empty when missing.
    NoteGroup* groupFor(int32_t clip);
};

// Re-fret modes of the transposition edits.
constexpr uint32_t kRefretOffNeck = 0;  // only where a fret left the neck
constexpr uint32_t kRefretAll = 1;      // every chord with a moved fretted note

// A key (fifths) moved by semitones; whole octaves keep it, the tritone
// goes to F♯ or G♭ by which lies nearer.
int32_t transposeKey(int32_t fifths, int32_t semitones);

// A chord symbol moved by semitones and respelled for the key it will sound
// in: root and slash bass renamed, everything else copied byte for byte, in
// the symbol's own sign style. False when the text starts with no note name
// or the result does not fit.
bool transposeChordText(const char* text, int32_t semitones, int32_t keyFifths, char* out, uint32_t size);

// Moves a chord diagram by semitones, or an octave less or more where that
// fits the neck better; removes it when no shift fits or a string rings
// open. `stringCount` strings are checked for open ones (at most 8).
void shiftChordDiagram(Chord* chord, int32_t semitones, uint32_t stringCount, int32_t highestFret);

}  // namespace kv
