#pragma once

#include <cstdint>

namespace kv {

// One recognised chord quality: its canonical text after the root, its notes
// as a 12-bit set of semitones above the root (bit 0 the root itself), and
// whether it is still recognised with the perfect fifth left out.
struct ChordQuality {
    const char* text;
    uint16_t intervals;
    bool fifthMayBeMissing;
};

// The row order matters: a lower row wins when two rows fit a set of notes.
constexpr uint32_t kChordQualityCount = 29;
extern const ChordQuality kChordQualities[kChordQualityCount];

constexpr uint32_t kChordRowPower = 0;
constexpr uint32_t kChordRowMajor = 1;

// The table row whose text equals the quality text exactly after its alias
// (if any) was replaced; -1 when none.
int32_t chordQualityRow(const char* text, uint32_t length);

// An alteration that may end a quality text.
struct ChordAlteration {
    const char* text;
    uint16_t adds;      // intervals it adds
    bool flatFifth;     // replaces the perfect fifth by 6
    bool sharpFifth;    // replaces the perfect fifth by 8
};

constexpr uint32_t kChordAlterationCount = 7;
extern const ChordAlteration kChordAlterations[kChordAlterationCount];

}  // namespace kv
