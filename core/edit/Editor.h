#pragma once

#include <cstdint>

#include "core/edit/History.h"
#include "core/model/Components.h"

namespace kv {

struct Document;

// The answer of every edit operation.
enum EditResult : int {
    kEditDone = 0,         // also when nothing needed to change (nothing recorded)
    kEditNoSuchThing = 1,  // handle not alive, or not the kind of entity the edit needs
    kEditRefused = 2,      // the Document refuses the result, or the position cannot sound
    kEditBadArgument = 3,  // a value out of range, a missing clip, a negative tick
};

// The undoable edit interface over one Document: each operation checks its
// arguments, builds the new row or entity, lets the Document validate it and
// writes it through the History.
//
// The single-note operations open no step of their own: inside a caller's
// step their change joins it; alone, the History wraps it in an unnamed step.
struct Editor {
    Document* doc;  // not owned
    History history;

    void init(Document* d);
    void free();

    EditResult addFrettedNote(uint32_t clip, int64_t start, int64_t length, int32_t string, int32_t fret,
                              int32_t velocity, uint64_t* out);
    // Slurs that end on the note are moved or removed with it.
    EditResult deleteNote(uint64_t note);

    EditResult setNoteStart(uint64_t note, int64_t tick);
    EditResult setNoteLength(uint64_t note, int64_t ticks);
    EditResult setVelocity(uint64_t note, int32_t velocity);  // clamped to 1..127
    EditResult setDetune(uint64_t note, int32_t cents);       // clamped to -100..100
    EditResult setNoteFlags(uint64_t note, uint32_t bits);     // 0 removes the articulations
    EditResult setNoteTechniqueChoice(uint64_t note, uint32_t value);
    // finger, pluck, hand; null or all zero removes the fingering.
    EditResult setFingering(uint64_t note, const uint8_t* fingering);
    // Offset of one score mark (0 dynamic, 1 words, 2 technique, 3 fingering).
    EditResult setNoteElementOffset(uint64_t note, uint32_t element, int32_t dx, int32_t dy);
    EditResult setNoteText(uint64_t note, const char* text);
    EditResult setLyric(uint64_t note, const char* syllable, bool hyphen);
    // Verse 0 is the base lyric, 1..4 the lines of Verses.
    EditResult setVerseLyric(uint64_t note, uint32_t verse, const char* syllable, bool hyphen);
    EditResult setNoteHints(uint64_t note, int32_t spell, int32_t stem, int32_t beam, int32_t staff);
    EditResult setNoteSpell(uint64_t note, int32_t spell);
    EditResult setFret(uint64_t note, int32_t fret);
    EditResult setString(uint64_t note, int32_t string, bool keepFret);
    EditResult setBend(uint64_t note, const Bend* bend);
    EditResult setGraces(uint64_t note, const Graces* graces);
    // The curve's flags, point count and points replace the note's curve of
    // that target and number; null drops it.
    EditResult setNoteMod(uint64_t note, uint8_t target, uint8_t number, const ModCurve* curve);
    EditResult setOrnament(uint64_t note, const Ornament* ornament);

    // Sets the syllables of a text on the clip's onsets from a tick on, one
    // step "Set Lyrics"; outCount gets the onsets used.
    EditResult setLyrics(uint32_t clip, int64_t fromTick, const char* text, uint32_t* outCount, uint32_t verse);

    // Reads a live note (NoteCore and NoteClip) into out, else kEditNoSuchThing.
    EditResult readNote(uint64_t note, EntitySnapshot* out) const;
    // Validates the snapshot and records it.
    EditResult writeNote(uint64_t note, const EntitySnapshot& s);
};

// The clip's syllables of a verse from a tick on, in the form setLyrics reads;
// answers the length written (NUL-terminated, at most capacity - 1 bytes).
uint32_t lyricsText(const Document& doc, uint32_t clip, int64_t fromTick, char* buffer, uint32_t capacity,
                    uint32_t verse);

// Clears a component's bit and zeroes its bytes.
void removeComponent(EntitySnapshot* s, uint32_t bit);

}  // namespace kv
