#pragma once

#include <cstdint>

namespace kv {

struct NameWriter;

// How pitches are named across the views.
enum NoteNameSystem : uint8_t {
    kNoteNamesAutomatic = 0,
    kNoteNamesEnglish = 1,
    kNoteNamesGerman = 2,
    kNoteNamesFrenchSolfege = 3,
    kNoteNamesSolfege = 4,
};

// Which accidental names the black keys; any other value reads as sharps.
enum NoteSpelling : uint8_t {
    kSpellSharps = 0,
    kSpellFlats = 1,
    kSpellMixed = 2,  // C♯ and F♯, E♭, A♭ and B♭
};

constexpr uint32_t kNoteNameSlotBytes = 16;
constexpr uint32_t kNoteNamesLocaleBytes = 16;  // 15 bytes and the NUL

// The process-wide setting. Written by the settings layer and the session API,
// read from any thread.
void setNoteNamesLocale(const char* languageTag);
void setNoteNames(uint32_t system, bool chordSymbolsFollow);

// The system a language names notes in (English for anything unknown).
NoteNameSystem noteNamesForLanguage(const char* languageTag);
// `system` when it is 1 to 4, else the interface language's system.
NoteNameSystem resolveNoteNames(uint32_t system);
// The chosen system, or the interface language's when it is Automatic: 1 to 4.
NoteNameSystem currentNoteNames();
// currentNoteNames in bits 0 to 3, the follow flag in bit 4.
uint32_t noteNamesSetting();
bool chordSymbolsFollow();

// The name of pitch mod 12 in the current system (a 16-byte slot).
const char* noteNameOf(uint32_t pitch, uint32_t spelling);
// "%s%d" of the name and the octave (C4 for 60); answers the bytes written.
uint32_t formatNoteName(uint32_t pitch, char* out, uint32_t size, uint32_t spelling);

// A letter (0 C .. 6 B, taken mod 7) with accidentals (clamped to -2..2) named
// in `system` (outside 1..4: the interface language's system).
uint32_t letterNameIn(uint32_t system, int32_t letter, int32_t accidental, char* out, uint32_t size);
void appendLetterName(NameWriter& writer, uint32_t system, int32_t letter, int32_t accidental);
uint32_t letterName(int32_t letter, int32_t accidental, char* out, uint32_t size);
// In the current system when the label is shown translated (both texts given
// and different), else in English letters.
uint32_t letterNameFor(const char* label, const char* englishSource, int32_t letter, int32_t accidental,
                       char* out, uint32_t size);

}  // namespace kv
