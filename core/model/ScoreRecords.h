#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

// Field groups of the score style: a presentation overrides the groups set
// in its mask, and the song file writes them by group.
enum ScoreStyleGroup : uint32_t {
    kStylePage = 0,
    kStyleLandscape = 1,
    kStyleMargins = 2,
    kStyleStaffSize = 3,
    kStyleMinStaffSize = 4,
    kStyleFit = 5,
    kStyleSpacing = 6,
    kStyleSystemGap = 7,
    kStyleHideEmpty = 8,
    kStylePartNames = 9,
    kStyleBarNumbers = 10,
    kStyleTabBlanks = 11,
    kStyleMultiRests = 12,
    kStyleBarsPerSystem = 13,
    kStylePlayed = 14,  // playedShortest, playedFill, playedHold together
    kStyleDrumBeams = 15,
    kStyleSwing = 16,
    kStyleDynamics = 17,
    kStyleChordDiagrams = 18,
    kStyleHairpins = 19,
    kStyleRepeats = 20,
    kStyleFonts = 21,  // fonts, text sizes, text faces and custom fonts together
    kStylePedals = 22,
    kStyleTabStaves = 23,
    kStyleFingers = 24,
};
constexpr uint32_t kStyleAllGroups = 0x1FFFFFF;

// Text groups of the fonts, text sizes and text faces.
constexpr uint32_t kStyleTextGroups = 6;  // titles, chords, lyrics, staffText, techniques, marks

// Row kind 18, key 1.
struct ScoreStyle {
    uint32_t id;  // 1
    uint8_t page;  // 0 a4, 1 letter
    uint8_t landscape;
    uint8_t fit;
    uint8_t hideEmpty;
    uint8_t partNames;   // 0..3
    uint8_t barNumbers;  // 0..2
    uint8_t tabBlanks;
    uint8_t multiRests;
    uint16_t staffSize;     // 150..1200
    uint16_t minStaffSize;  // 150..staffSize
    uint16_t margins[4];    // each 0..2000
    uint16_t spacing;       // 50..300
    uint16_t systemGap;     // 0..400
    uint8_t barsPerSystem;  // 0..32
    uint8_t playedShortest;  // 3..5: 1 << value
    uint8_t playedFill;      // 0 beat, 1 none, 2 bar
    uint8_t playedHold;
    uint8_t drumBeams;  // 0 flat, 1 sloped
    uint8_t swing;      // 0 straight, 1 triplets
    uint8_t dynamics;   // 0 velocities, 1 none
    uint8_t chordDiagrams;
    uint8_t hairpins;  // 0 shown, 1 hidden
    uint8_t repeats;   // bits: 1 barlines, 2 endings, 4 simile, 8 codas
    uint8_t fonts[kStyleTextGroups];  // 0 default, 1..4 built in, 5..8 custom1..custom4
    uint8_t pedals;                   // 0 lines, 1 signs, 2 none
    uint8_t textSizes[kStyleTextGroups];  // 0 default or 50..200 per cent
    uint8_t textFaces[kStyleTextGroups];  // 0 auto, 1 regular, 2 bold, 3 italic
    uint8_t tabStaves;  // 0 notation, 1 alone
    uint8_t fingers;    // 0 text, 1 music
    uint8_t reserved;
    uint32_t customFonts[4];  // font pool ids, 0 = none

    static bool isValid(const ScoreStyle& s);
    static void initDefaults(ScoreStyle& s);
    // Copies the groups selected by mask, then keeps minStaffSize within staffSize.
    static void overlay(ScoreStyle& s, const ScoreStyle& from, uint32_t mask);
};
static_assert(sizeof(ScoreStyle) == 76);
static_assert(offsetof(ScoreStyle, page) == 4);
static_assert(offsetof(ScoreStyle, multiRests) == 11);
static_assert(offsetof(ScoreStyle, staffSize) == 12);
static_assert(offsetof(ScoreStyle, minStaffSize) == 14);
static_assert(offsetof(ScoreStyle, margins) == 16);
static_assert(offsetof(ScoreStyle, spacing) == 24);
static_assert(offsetof(ScoreStyle, systemGap) == 26);
static_assert(offsetof(ScoreStyle, barsPerSystem) == 28);
static_assert(offsetof(ScoreStyle, playedShortest) == 29);
static_assert(offsetof(ScoreStyle, repeats) == 37);
static_assert(offsetof(ScoreStyle, fonts) == 38);
static_assert(offsetof(ScoreStyle, pedals) == 44);
static_assert(offsetof(ScoreStyle, textSizes) == 45);
static_assert(offsetof(ScoreStyle, textFaces) == 51);
static_assert(offsetof(ScoreStyle, tabStaves) == 57);
static_assert(offsetof(ScoreStyle, fingers) == 58);
static_assert(offsetof(ScoreStyle, reserved) == 59);
static_assert(offsetof(ScoreStyle, customFonts) == 60);

constexpr uint32_t kPresentationTracks = 64;
constexpr uint32_t kPresentationBreakBars = 512;

// Row kind 19: a named view of the song for printing and reading.
struct Presentation {
    uint32_t id;
    char name[48];       // 1..47 bytes
    uint32_t styleMask;  // groups overridden, at most kStyleAllGroups
    ScoreStyle style;    // the overriding values, id 1
    uint32_t count;      // tracks shown, at most 64
    uint32_t tracks[kPresentationTracks];
    uint8_t systemBreaks[64];  // bit b: a system break after bar b
    uint8_t pageBreaks[64];
    uint8_t flags;  // bit 0 tab, bit 1 concert, bit 2 printed
    uint8_t theme;  // 0..63
    uint8_t reserved[2];

    static bool isValid(const Presentation& p);
    // 0 none, 1 system break, 2 page break after the bar; 0 outside bars 1..511.
    static uint32_t breakAt(const Presentation& p, uint32_t bar);
};
static_assert(sizeof(Presentation) == 524);
static_assert(offsetof(Presentation, name) == 4);
static_assert(offsetof(Presentation, styleMask) == 52);
static_assert(offsetof(Presentation, style) == 56);
static_assert(offsetof(Presentation, count) == 132);
static_assert(offsetof(Presentation, tracks) == 136);
static_assert(offsetof(Presentation, systemBreaks) == 392);
static_assert(offsetof(Presentation, pageBreaks) == 456);
static_assert(offsetof(Presentation, flags) == 520);
static_assert(offsetof(Presentation, theme) == 521);

constexpr uint8_t kPresentationTab = 1;
constexpr uint8_t kPresentationConcert = 2;
constexpr uint8_t kPresentationPrinted = 4;

// Row kind 23, key 1.
struct SongInfo {
    uint32_t id;  // 1
    char subtitle[64];
    char artist[64];
    char composer[64];
    char arranger[64];

    static bool isValid(const SongInfo& s);
};
static_assert(sizeof(SongInfo) == 260);
static_assert(offsetof(SongInfo, subtitle) == 4);
static_assert(offsetof(SongInfo, artist) == 68);
static_assert(offsetof(SongInfo, composer) == 132);
static_assert(offsetof(SongInfo, arranger) == 196);

// Row kind 25 (song file "rhythm"): a tuplet inside a clip.
struct Tuplet {
    uint32_t id;
    uint32_t clip;
    int64_t start;   // ticks from the clip's start
    int64_t length;  // above 0, at least count
    uint8_t count;   // notes played, 2..16
    uint8_t normal;  // notes whose time they take, 1..16
    uint8_t value;   // note value code 2..6
    uint8_t reserved[5];
};
static_assert(sizeof(Tuplet) == 32);
static_assert(offsetof(Tuplet, start) == 8);
static_assert(offsetof(Tuplet, length) == 16);
static_assert(offsetof(Tuplet, count) == 24);
static_assert(offsetof(Tuplet, normal) == 25);
static_assert(offsetof(Tuplet, value) == 26);

// Row kind 26: a slur between two notes of a clip.
struct Slur {
    uint32_t id;
    uint32_t clip;
    uint64_t from;  // note handles
    uint64_t to;
    uint8_t kind;       // 0 slur, 1 phrasing, 2 dashed
    uint8_t placement;  // 0 auto, 1 above, 2 below
    uint8_t reserved[6];
};
static_assert(sizeof(Slur) == 32);
static_assert(offsetof(Slur, from) == 8);
static_assert(offsetof(Slur, to) == 16);
static_assert(offsetof(Slur, kind) == 24);
static_assert(offsetof(Slur, placement) == 25);

// Row kind 27.
struct Clef {
    uint32_t id;
    uint32_t track;
    uint32_t bar;   // at most 0xFFFFF
    uint8_t staff;  // 0, or 1 the lower staff of a keys track
    int8_t clef;    // -1 auto, 0 treble, 1 treble8vb, 2 bass, 3 bass8vb
    uint8_t reserved[2];
};
static_assert(sizeof(Clef) == 16);
static_assert(offsetof(Clef, bar) == 8);
static_assert(offsetof(Clef, staff) == 12);
static_assert(offsetof(Clef, clef) == 13);

constexpr uint32_t kLayerTracks = 32;

// Row kind 31: a named mix layer.
struct Layer {
    uint32_t id;
    uint16_t order;  // non-zero; layers are listed by it
    uint16_t count;  // at most 32
    uint32_t fade;   // at most 60000
    char name[32];   // 1..31 bytes
    uint32_t tracks[kLayerTracks];
    uint16_t levels[kLayerTracks];  // thousandths, at most 2000

    static bool isValid(const Layer& l);
    // The track's level / 1000, 0 when the track is not in the layer.
    static double trackLevel(const Layer& l, uint32_t track);
    static void setName(Layer& l, const char* text);
};
static_assert(sizeof(Layer) == 236);
static_assert(offsetof(Layer, order) == 4);
static_assert(offsetof(Layer, count) == 6);
static_assert(offsetof(Layer, fade) == 8);
static_assert(offsetof(Layer, name) == 12);
static_assert(offsetof(Layer, tracks) == 44);
static_assert(offsetof(Layer, levels) == 172);

}  // namespace kv
