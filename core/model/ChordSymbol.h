#pragma once

#include <cstdint>

namespace kv {

// Qualities the chord editor offers (ChordSymbol::quality). A value above 10
// reads as major.
enum ChordSymbolQuality : uint8_t {
    kChordMajor = 0,
    kChordMinor = 1,
    kChordSeventh = 2,
    kChordMajorSeventh = 3,
    kChordMinorSeventh = 4,
    kChordHalfDiminished = 5,
    kChordDiminished = 6,
    kChordAugmented = 7,
    kChordSus4 = 8,
    kChordSus2 = 9,
    kChordPowerChord = 10,
};
constexpr uint32_t kChordSymbolQualityCount = 11;

// Extension bits (ChordSymbol::extensions).
enum ChordExtension : uint16_t {
    kExt6 = 1u << 0,
    kExt9 = 1u << 1,
    kExt11 = 1u << 2,
    kExt13 = 1u << 3,
    kExtFlat5 = 1u << 4,
    kExtSharp5 = 1u << 5,
    kExtFlat9 = 1u << 6,
    kExtSharp9 = 1u << 7,
    kExtSharp11 = 1u << 8,
    kExtFlat13 = 1u << 9,
    kExtAdd9 = 1u << 10,
    kExtAlt = 1u << 11,
};
constexpr uint32_t kChordExtensionCount = 12;
constexpr uint16_t kExtAlterations = kExtFlat5 | kExtSharp5 | kExtFlat9 | kExtSharp9 | kExtSharp11 | kExtFlat13;

// The chord being built in the chord editor: root, quality, extensions, bass.
struct ChordSymbol {
    char root[8];   // a letter A..G, optionally "♯" or "♭"
    char bass[8];   // same form; empty without a slash bass
    uint8_t quality;
    uint16_t extensions;

    // Turns one extension (its mask value) on or off, clearing the extensions
    // it cannot stand with. Anything but a single known bit is ignored.
    void toggleExtension(uint16_t bit);
};

const char* chordQualityLabel(uint32_t quality);
const char* chordExtensionLabel(uint32_t bit);

// Reads a typed symbol into the record; false (and a cleared record) when the
// text has no reading.
bool parseChordSymbol(const char* text, ChordSymbol* symbol);
// Writes the record as symbol text; answers the length written.
uint32_t chordName(const ChordSymbol& symbol, char* out, uint32_t size);

}  // namespace kv
