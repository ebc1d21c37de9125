#pragma once

#include <cstdint>
#include <initializer_list>

namespace kv {

// Smart styles are numbered 1 to 31. Styles 1 to 25 are bands with drum
// grooves; 26 to 31 (Fingerpicking ... Drone) are melodic players without
// grooves, which a drum track cannot take.
constexpr uint32_t kSmartStyleCount = 31;
constexpr uint32_t kFirstMelodicStyle = 26;

// Style numbers the band's rules name.
enum SmartStyleNumber : uint32_t {
    kStyleRock = 1,
    kStylePop = 2,
    kStyleJazzSwing = 3,
    kStyleBossaNova = 4,
    kStyleFunk = 5,
    kStyleBluesShuffle = 6,
    kStyleReggae = 7,
    kStyleCountry = 8,
    kStyleBallad = 9,
    kStyleMetal = 10,
    kStyleHouse = 11,
    kStyleHipHop = 12,
    kStyleDisco = 13,
    kStylePunk = 14,
    kStyleSoul = 15,
    kStyleSamba = 16,
    kStyleReggaeton = 17,
    kStyleTrap = 18,
    kStyleDrumAndBass = 19,
    kStyleFolk = 20,
    kStyleWaltz = 21,
    kStyleJazzWaltz = 22,
    kStyleSixEightBallad = 23,
    kStylePhonk = 24,
    kStyleFunkCarioca = 25,
    kStyleFingerpicking = 26,
    kStyleTravisPicking = 27,
    kStyleStringSection = 28,
    kStyleChant = 29,
    kStyleAmbient = 30,
    kStyleDrone = 31,
};

inline bool isSmartStyle(uint32_t style) { return style >= 1 && style <= kSmartStyleCount; }
inline bool smartStyleHasGrooves(uint32_t style) { return style >= 1 && style < kFirstMelodicStyle; }
// Whether the style is one of the listed ones.
inline bool smartStyleIn(uint32_t style, std::initializer_list<uint32_t> styles) {
    for (uint32_t s : styles)
        if (s == style) return true;
    return false;
}

// One style's patterns. Every column has one entry per level 1..5; a step
// string divides `eighths` eighth notes into equal steps: '-' holds, '.'
// rests, any other character starts a note.
struct SmartStyle {
    const char* name;
    const char* grooves[5];  // drum pattern names
    const char* fills[3];    // null past the style's fills
    const char* bass[5];
    const char* walks[4];  // null for styles without walking lines
    const char* comp[5];   // chords on a fretted track
    const char* keys[5];   // chords on a keys track
    char approach;         // 'R' or '5'
    uint8_t bassHeld;      // bass notes run to the next step
    uint8_t chromatic;     // approach notes a half step from the target
    uint8_t bassOnKick;    // from level 3 the bass follows the groove's kick
    uint8_t power;         // the comp plays power chords
    uint8_t shortNotes;    // comp and keys notes last one step
    uint8_t eighths;       // one pass of a string in eighth notes
    uint8_t keysOctave;    // semitones added to keys pitches
};

// The row of a style 1..31; null outside. Styles 26..31 have no patterns.
const SmartStyle* smartStyle(uint32_t style);
// Fills the style has (0..3).
uint32_t smartStyleFillCount(uint32_t style);

// The English name ("Rock" ... "Drone"); "" outside 1..31.
const char* smartStyleEnglishName(uint32_t style);
// The name in the interface language; "" outside 1..31.
const char* smartStyleName(uint32_t style);

// Milliseconds playback moves a style's notes by when the feel is not straight.
struct StyleFeel {
    float snare;   // snare and clap hits
    float drums;   // other drum hits
    float single;  // single pitched notes
    float chord;   // notes sounding together and keys notes
};
StyleFeel smartStyleParams(uint32_t style);

// The words of the density (0 "Auto" .. 5 "Busy") and register (0 "Auto" ..
// 4 "Range") settings; "" past the end. Not translated.
const char* smartDensityName(uint32_t i);
const char* smartRegisterName(uint32_t i);

// The drum pieces a style may play (grooves, fills and the extra pieces its
// drummer reaches for), each once, in the order found; 0 outside 1..31.
uint32_t smartStyleGrooves(uint32_t style, uint8_t* pieces, uint32_t capacity);

}  // namespace kv
