#include "core/model/ChordSymbol.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kv {
namespace {

ChordSymbol make(const char* root, uint8_t quality, uint16_t extensions, const char* bass = "") {
    ChordSymbol s{};
    std::strncpy(s.root, root, sizeof s.root - 1);
    std::strncpy(s.bass, bass, sizeof s.bass - 1);
    s.quality = quality;
    s.extensions = extensions;
    return s;
}

TEST(ChordSymbol, Labels) {
    const char* qualities[] = {"maj", "m", "7", "maj7", "m7", "ø", "°", "+", "sus4", "sus2", "5", ""};
    for (uint32_t i = 0; i < 12; ++i) EXPECT_STREQ(chordQualityLabel(i), qualities[i]) << i;
    const char* extensions[] = {"6", "9", "11", "13", "♭5", "♯5", "♭9", "♯9", "♯11", "♭13", "add9", "alt", ""};
    for (uint32_t i = 0; i < 13; ++i) EXPECT_STREQ(chordExtensionLabel(i), extensions[i]) << i;
    EXPECT_STREQ(chordExtensionLabel(1000), "");
}

TEST(ChordSymbol, ToggleKeepsTheSetSensible) {
    struct Case {
        uint8_t quality;
        uint16_t before;
        uint16_t bit;
        uint8_t qualityAfter;
        uint16_t after;
    } cases[] = {
        // on and off again
        {kChordMajor, 0, kExt9, kChordMajor, kExt9},
        {kChordMajor, kExt9, kExt9, kChordMajor, 0},
        // 9, 11 and 13 replace each other and add9
        {kChordSeventh, kExt9, kExt13, kChordSeventh, kExt13},
        {kChordSeventh, kExt11 | kExtAdd9, kExt9, kChordSeventh, kExt9},
        {kChordSeventh, kExt13 | kExtFlat5, kExt11, kChordSeventh, kExt11 | kExtFlat5},
        // add9 clears 6, 9, 11 and 13 but nothing else
        {kChordMajor, kExt6 | kExt9, kExtAdd9, kChordMajor, kExtAdd9},
        {kChordSeventh, kExt13 | kExtSharp11, kExtAdd9, kChordSeventh, kExtAdd9 | kExtSharp11},
        // 6 clears add9 and turns a seventh chord into a sixth chord
        {kChordMajor, kExtAdd9, kExt6, kChordMajor, kExt6},
        {kChordMajorSeventh, 0, kExt6, kChordMajor, kExt6},
        {kChordSeventh, kExt9, kExt6, kChordMajor, kExt6 | kExt9},
        {kChordMinorSeventh, 0, kExt6, kChordMinor, kExt6},
        {kChordHalfDiminished, 0, kExt6, kChordHalfDiminished, kExt6},
        // turning 6 off leaves the quality alone
        {kChordMajor, kExt6, kExt6, kChordMajor, 0},
        // flat and sharp nine replace the natural nine and alt
        {kChordSeventh, kExt9, kExtFlat9, kChordSeventh, kExtFlat9},
        {kChordSeventh, kExt9 | kExtAlt, kExtSharp9, kChordSeventh, kExtSharp9},
        {kChordSeventh, kExtAlt, kExtFlat13, kChordSeventh, kExtFlat13},
        // alt replaces every alteration and keeps the rest
        {kChordSeventh, kExtFlat5 | kExtSharp5 | kExtFlat9 | kExtSharp9 | kExtSharp11 | kExtFlat13 | kExt13,
         kExtAlt, kChordSeventh, kExtAlt | kExt13},
        {kChordSeventh, kExtAlt | kExt9, kExtAlt, kChordSeventh, kExt9},
        // an alteration that is on turns off and still clears what it excludes
        {kChordSeventh, kExtFlat9 | kExt9, kExtFlat9, kChordSeventh, 0},
        // not a single known bit: nothing happens
        {kChordSeventh, kExt9, 0, kChordSeventh, kExt9},
        {kChordSeventh, kExt9, kExt9 | kExt11, kChordSeventh, kExt9},
        {kChordSeventh, kExt9, 1u << 12, kChordSeventh, kExt9},
    };
    for (const Case& c : cases) {
        ChordSymbol s = make("C", c.quality, c.before);
        s.toggleExtension(c.bit);
        EXPECT_EQ(s.quality, c.qualityAfter) << std::hex << c.before << " bit " << c.bit;
        EXPECT_EQ(s.extensions, c.after) << std::hex << c.before << " bit " << c.bit;
    }
}

TEST(ChordSymbol, ParsesTypedSymbols) {
    struct Case {
        const char* text;
        const char* root;
        const char* bass;
        uint8_t quality;
        uint16_t extensions;
    } cases[] = {
        {"C", "C", "", kChordMajor, 0},
        {"C#", "C♯", "", kChordMajor, 0},
        {"Db", "D♭", "", kChordMajor, 0},
        {"F♯m", "F♯", "", kChordMinor, 0},
        {"B♭7", "B♭", "", kChordSeventh, 0},
        {"Cmaj13", "C", "", kChordMajorSeventh, kExt13},
        {"Cmaj11", "C", "", kChordMajorSeventh, kExt11},
        {"Cmaj9", "C", "", kChordMajorSeventh, kExt9},
        {"Cmaj7", "C", "", kChordMajorSeventh, 0},
        {"Cm7♭5", "C", "", kChordHalfDiminished, 0},
        {"Cm7b5/Bb", "C", "B♭", kChordHalfDiminished, 0},
        {"Cm9♭5", "C", "", kChordHalfDiminished, kExt9},
        {"Cm13", "C", "", kChordMinorSeventh, kExt13},
        {"Cm11", "C", "", kChordMinorSeventh, kExt11},
        {"Cm9", "C", "", kChordMinorSeventh, kExt9},
        {"Cm7", "C", "", kChordMinorSeventh, 0},
        {"Cm69", "C", "", kChordMinor, kExt6 | kExt9},
        {"Cm6", "C", "", kChordMinor, kExt6},
        {"Cmadd9", "C", "", kChordMinor, kExtAdd9},
        {"Cdim", "C", "", kChordDiminished, 0},
        {"Caug", "C", "", kChordAugmented, 0},
        {"C13sus4", "C", "", kChordSus4, kExt13},
        {"C11sus4", "C", "", kChordSus4, kExt11},
        {"C9sus4", "C", "", kChordSus4, kExt9},
        {"Csus4", "C", "", kChordSus4, 0},
        {"Csus2", "C", "", kChordSus2, 0},
        {"C7alt", "C", "", kChordSeventh, kExtAlt},
        {"C13", "C", "", kChordSeventh, kExt13},
        {"C11", "C", "", kChordSeventh, kExt11},
        {"C9", "C", "", kChordSeventh, kExt9},
        {"C7", "C", "", kChordSeventh, 0},
        {"C69", "C", "", kChordMajor, kExt6 | kExt9},
        {"C6", "C", "", kChordMajor, kExt6},
        {"Cadd9", "C", "", kChordMajor, kExtAdd9},
        {"C5", "C", "", kChordPowerChord, 0},
        {"Cm", "C", "", kChordMinor, 0},
        // modifiers in any order and spelling
        {"C7♭9♯5", "C", "", kChordSeventh, kExtFlat9 | kExtSharp5},
        {"C7#11b13", "C", "", kChordSeventh, kExtSharp11 | kExtFlat13},
        {"C7b5#5b9#9", "C", "", kChordSeventh, kExtFlat5 | kExtSharp5 | kExtFlat9 | kExtSharp9},
        {"Cmaj7#11/E", "C", "E", kChordMajorSeventh, kExtSharp11},
        {"Cb5", "C♭", "", kChordPowerChord, 0},
        {"G/F#", "G", "F♯", kChordMajor, 0},
        {"A/C♯", "A", "C♯", kChordMajor, 0},
        // the longest rest after the root that is read: 31 bytes
        {"C7b5#5b9#9#11b13b5#5b9#9#11b13#9", "C", "", kChordSeventh,
         kExtFlat5 | kExtSharp5 | kExtFlat9 | kExtSharp9 | kExtSharp11 | kExtFlat13},
    };
    for (const Case& c : cases) {
        ChordSymbol s = make("X", 9, 0xFFFF, "Y");
        ASSERT_TRUE(parseChordSymbol(c.text, &s)) << c.text;
        EXPECT_STREQ(s.root, c.root) << c.text;
        EXPECT_STREQ(s.bass, c.bass) << c.text;
        EXPECT_EQ(s.quality, c.quality) << c.text;
        EXPECT_EQ(s.extensions, c.extensions) << c.text;
    }
}

TEST(ChordSymbol, RefusesTextsWithoutARow) {
    const char* cases[] = {"",      "c",     "H",        "C7sus4", "Cdim7",      "C+",    "C6/9", "C/",
                           "C/E7",  "C/Ebb", "C/e",      "Calt",   "Cmaj",       "C7x",   "C♭♭",
                           "C7b5b", "C7#",   "C7♯9♯9x/E",
                           // longer than any stored symbol can be
                           "C7b5#5b9#9#11b13b5#5b9#9#11b13#11"};
    for (const char* text : cases) {
        ChordSymbol s = make("C", kChordSeventh, kExt9, "E");
        EXPECT_FALSE(parseChordSymbol(text, &s)) << text;
        EXPECT_STREQ(s.root, "") << text;  // cleared
        EXPECT_STREQ(s.bass, "") << text;
        EXPECT_EQ(s.quality, 0) << text;
        EXPECT_EQ(s.extensions, 0) << text;
    }
    EXPECT_FALSE(parseChordSymbol(nullptr, nullptr));
    ChordSymbol s{};
    EXPECT_FALSE(parseChordSymbol(nullptr, &s));
}

TEST(ChordSymbol, WritesTheSymbolText) {
    struct Case {
        ChordSymbol symbol;
        const char* text;
    } cases[] = {
        {make("C", kChordMajor, 0), "C"},
        {make("C", kChordMajor, kExt9), "C9"},
        {make("C", kChordMajor, kExtFlat9), "C7♭9"},
        {make("C", kChordMajor, kExtAdd9), "Cadd9"},
        {make("C", kChordMajor, kExt6), "C6"},
        {make("C", kChordMajor, kExt6 | kExt9), "C69"},
        {make("C", kChordMajor, kExt6 | kExt13), "C6"},
        {make("C", kChordMajor, kExt6 | kExtFlat9), "C6"},  // a sixth chord keeps no alterations
        {make("C", kChordMinor, 0), "Cm"},
        {make("C", kChordMinor, kExtAlt), "Cm7"},
        {make("C", kChordMinor, kExt11), "Cm11"},
        {make("C", kChordMinor, kExtAdd9), "Cmadd9"},
        {make("C", kChordMinor, kExt6), "Cm6"},
        {make("C", kChordMinor, kExt6 | kExt9), "Cm69"},
        {make("C", kChordMinor, kExtSharp11), "Cm7♯11"},
        {make("C", kChordSeventh, 0), "C7"},
        {make("C", kChordSeventh, kExt13), "C13"},
        {make("C", kChordSeventh, kExtAlt | kExtFlat9), "C7alt"},
        {make("C", kChordSeventh, kExtFlat5 | kExtSharp5 | kExtFlat9 | kExtSharp9 | kExtSharp11 | kExtFlat13),
         "C7♭5♯5♭9♯9♯11♭13"},
        {make("C", kChordMajorSeventh, 0), "Cmaj7"},
        {make("C", kChordMajorSeventh, kExt9 | kExtSharp11), "Cmaj9♯11"},
        {make("C", kChordMinorSeventh, 0), "Cm7"},
        {make("C", kChordMinorSeventh, kExt11), "Cm11"},
        {make("C", kChordHalfDiminished, 0), "Cm7♭5"},
        {make("C", kChordHalfDiminished, kExt9), "Cm9♭5"},
        {make("C", kChordHalfDiminished, kExtSharp5), "Cm7♭5♯5"},
        {make("C", kChordHalfDiminished, kExtFlat5), "Cm7♭5"},
        {make("C", kChordDiminished, kExtFlat9), "Cdim"},
        {make("C", kChordAugmented, 0), "Caug"},
        {make("C", kChordSus4, 0), "Csus4"},
        {make("C", kChordSus4, kExt9 | kExtFlat9), "C9sus4♭9"},
        {make("C", kChordSus2, 0), "Csus2"},
        {make("C", kChordPowerChord, 0), "C5"},
        {make("C", 200, 0), "C"},  // out of range reads as major
        {make("B♭", kChordMajorSeventh, 0, "D"), "B♭maj7/D"},
        {make("F♯", kChordMinor, 0, "C♯"), "F♯m/C♯"},
    };
    for (const Case& c : cases) {
        char out[64];
        uint32_t n = chordName(c.symbol, out, sizeof out);
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(n, std::strlen(c.text));
    }
}

TEST(ChordSymbol, NameIsCutAtACharacterBoundary) {
    ChordSymbol s = make("B♭", kChordMinor, 0);
    char out[8];
    EXPECT_EQ(chordName(s, out, 3), 1u);  // "B" fits, half a flat does not
    EXPECT_STREQ(out, "B");
    EXPECT_EQ(chordName(s, out, 5), 4u);
    EXPECT_STREQ(out, "B♭");
    EXPECT_EQ(chordName(s, out, 0), 0u);
    // A record whose text fields fill all eight bytes is read no further.
    ChordSymbol full{};
    std::memset(full.root, 'A', sizeof full.root);
    full.quality = kChordMinor;
    char wide[32];
    EXPECT_EQ(chordName(full, wide, sizeof wide), 9u);
    EXPECT_STREQ(wide, "AAAAAAAAm");
}

TEST(ChordSymbol, ParseThenNameRoundTrips) {
    const char* texts[] = {"C",      "F♯m",    "B♭7",      "Cmaj9", "Cm7♭5/G♭", "Cm9♭5", "Cm11",   "Cm69",
                           "Cmadd9", "Cdim",   "Caug",     "C13sus4", "Csus2",  "C7alt", "C69",    "Cadd9",
                           "C5",     "E7♯9",   "Amaj7♯11", "D9/F♯"};
    for (const char* text : texts) {
        ChordSymbol s{};
        ASSERT_TRUE(parseChordSymbol(text, &s)) << text;
        char out[32];
        chordName(s, out, sizeof out);
        EXPECT_STREQ(out, text);
    }
}

}  // namespace
}  // namespace kv
