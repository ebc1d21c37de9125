#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

struct Document;

// One chord symbol on the song's time line, as the Smart parts play over it.
struct SmartChord {
    int64_t tick;      // song tick
    char text[24];     // the symbol, zero-terminated
    uint8_t guessed;   // 1 when guessed from notes
    uint8_t hasFrets;  // 1 when a chord diagram comes with it
    uint8_t fret;      // the diagram's base fret, at least 1 with a diagram
    uint8_t reserved0;
    int32_t track;     // index of the track the symbol came from, -1 for none
    int8_t frets[8];   // as the Chord component holds them
    uint8_t reserved1[4];
};
static_assert(sizeof(SmartChord) == 56);

// Chords sorted by tick, at most one a tick.
struct SmartChordArray {
    Array<SmartChord> items;

    void init(Allocator* a) { items.init(a); }
    void free() { items.free(); }
    // Room for at least n chords; capacity doubles from 8, a failed growth is fatal.
    void reserve(uint32_t n) { items.grow(n); }
    // Keeps the first chord given for a tick; the array stays sorted.
    void add(const SmartChord& chord);
};

// The chords of the whole song over every track (at most 256), guessing
// from the notes when none are written.
void chordsFromAllTracks(const Document& doc, SmartChordArray* out);

}  // namespace kv
