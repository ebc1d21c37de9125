#pragma once

#include <cstdint>

namespace kv {

// One way of striking a drum piece.
struct DrumTechnique {
    const char* name;  // English
    char letter;       // its letter in text drum tab
    uint8_t note;      // General MIDI percussion note
    uint8_t notehead;  // notehead class 0..7
    uint8_t voice;     // drum synthesizer voice 0..26
    uint8_t flam;      // played with a grace stroke; never the answer for a note
    uint8_t reserved[3];
};

constexpr uint32_t kMaxDrumTechniques = 5;

// A piece of the shared drum vocabulary: 0..51 named pieces, 128..255 one raw
// MIDI note each (number = 128 + note).
struct DrumPiece {
    const char* key;    // stored in files
    const char* label;  // short label
    const char* name;   // English display name
    uint8_t family;
    uint8_t techniqueCount;  // 1..5
    uint8_t chokeGroup;
    uint8_t reserved;
    float tone;  // Hz of tuned pieces, 0 otherwise
    DrumTechnique techniques[kMaxDrumTechniques];

    // First technique with that letter (A..Z read as lower case); else 0 for
    // 'o' or 'x'; else -1.
    static int32_t techniqueOfLetter(const DrumPiece& piece, char letter);
    // The name in the interface language; "" for null. A raw note piece reads
    // "Note {n} ({pitch})", cut to 31 bytes. The text stays valid until the
    // language changes (raw note names: until the next call for that note
    // after a change). Interface thread only.
    static const char* displayName(const DrumPiece* piece);
    // A technique's name in the interface language; "" for null or a
    // technique past the count.
    static const char* techniqueName(const DrumPiece* piece, uint32_t technique);
};

constexpr uint32_t kNamedDrumPieces = 52;
// Families: 0 kit drums and hi-hat, 1 cymbals, 2 hand and orchestral drums,
// 3 struck metal and wood, 4 shakers and scrapers, 5 other sounds.
constexpr uint8_t kRawNoteFamily = 6;
constexpr uint32_t kRawNotePieceBase = 128;

// The piece of a number, or null for a number that is no piece.
const DrumPiece* drumPiece(uint32_t number);
// Fills the raw note pieces once; drumPiece does it on first use too.
void buildRawNotePieces();

// Number of the piece with that key, or -1.
int32_t parseDrumPieceKey(const char* key);

// The piece and technique that play a General MIDI note; always answers.
// The other way is the technique's own `note`.
void drumPieceOfNote(uint32_t note, uint32_t* piece, uint32_t* technique);

// The piece and technique of a Guitar Pro percussion articulation; false when
// the number is unknown.
bool drumPieceOfArticulation(uint32_t number, uint32_t* piece, uint32_t* technique);

// Drum lanes for the pieces an imported drum track uses (used[256], one flag
// per piece number; numbers that are no piece are ignored): the standard kit
// 0..8 first when it fits beside the others, else just the used pieces in
// number order; crash alone when nothing is used. Writes at most capacity
// lanes; each lane that did not fit adds one to *overflow (may be null).
// Answers the lanes written.
uint32_t lanesForPieces(const bool* used, uint8_t* out, uint32_t capacity, uint32_t* overflow);

// Built-in lane layouts of new drum tracks.
struct DrumKitTemplate {
    const char* name;
    uint32_t count;
    uint8_t pieces[12];
};
// 0 "Standard Kit", 1 "Percussion"; any other index reads as 0.
const DrumKitTemplate& drumKitTemplate(uint32_t index);

// The hit (piece | technique << 8) of a note keypad pad without one of its own.
uint32_t defaultPadHit(uint32_t digit, bool second);

}  // namespace kv
