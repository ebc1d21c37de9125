#include "core/model/ChordParse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/ChordTesting.h"

namespace kv {
namespace {

struct Parsed {
    const char* text;
    int32_t root;
    int32_t bass;
    uint32_t intervals;
};

void expectParses(const Parsed& c) {
    int32_t root = -5, bass = -5;
    uint32_t intervals = 0xdead;
    ASSERT_TRUE(parseChord(c.text, &root, &bass, &intervals)) << c.text;
    EXPECT_EQ(root, c.root) << c.text;
    EXPECT_EQ(bass, c.bass) << c.text;
    EXPECT_EQ(intervals, c.intervals) << c.text;
}

TEST(ChordParse, EveryQualityRow) {
    const Parsed cases[] = {
        {"C5", 0, 0, bits({0, 7})},
        {"C", 0, 0, bits({0, 4, 7})},
        {"Cm", 0, 0, bits({0, 3, 7})},
        {"Cdim", 0, 0, bits({0, 3, 6})},
        {"Caug", 0, 0, bits({0, 4, 8})},
        {"Csus4", 0, 0, bits({0, 5, 7})},
        {"Csus2", 0, 0, bits({0, 2, 7})},
        {"C7", 0, 0, bits({0, 4, 7, 10})},
        {"Cmaj7", 0, 0, bits({0, 4, 7, 11})},
        {"Cm7", 0, 0, bits({0, 3, 7, 10})},
        {"Cm7♭5", 0, 0, bits({0, 3, 6, 10})},
        {"Cdim7", 0, 0, bits({0, 3, 6, 9})},
        {"C7sus4", 0, 0, bits({0, 5, 7, 10})},
        {"Cm(maj7)", 0, 0, bits({0, 3, 7, 11})},
        {"C7♯5", 0, 0, bits({0, 4, 8, 10})},
        {"C6", 0, 0, bits({0, 4, 7, 9})},
        {"Cm6", 0, 0, bits({0, 3, 7, 9})},
        {"Cadd9", 0, 0, bits({0, 2, 4, 7})},
        {"Cm(add9)", 0, 0, bits({0, 2, 3, 7})},
        {"Cadd11", 0, 0, bits({0, 4, 5, 7})},
        {"C9", 0, 0, bits({0, 2, 4, 7, 10})},
        {"Cmaj9", 0, 0, bits({0, 2, 4, 7, 11})},
        {"Cm9", 0, 0, bits({0, 2, 3, 7, 10})},
        {"C7♭9", 0, 0, bits({0, 1, 4, 7, 10})},
        {"C7♯9", 0, 0, bits({0, 3, 4, 7, 10})},
        {"C9sus4", 0, 0, bits({0, 2, 5, 7, 10})},
        {"C6/9", 0, 0, bits({0, 2, 4, 7, 9})},
        {"Cm11", 0, 0, bits({0, 2, 3, 5, 7, 10})},
        {"C13", 0, 0, bits({0, 2, 4, 7, 9, 10})},
    };
    for (const Parsed& c : cases) expectParses(c);
}

TEST(ChordParse, EveryAliasReadsAsItsCanonicalQuality) {
    struct Alias {
        const char* alias;
        const char* canonical;
    };
    const Alias aliases[] = {
        {"M", ""}, {"maj", ""}, {"Maj", ""}, {"major", ""},
        {"min", "m"}, {"mi", "m"}, {"-", "m"}, {"minor", "m"},
        {"dom7", "7"},
        {"M7", "maj7"}, {"Maj7", "maj7"}, {"ma7", "maj7"}, {"Δ", "maj7"}, {"Δ7", "maj7"}, {"^", "maj7"},
        {"^7", "maj7"},
        {"min7", "m7"}, {"mi7", "m7"}, {"-7", "m7"},
        {"ø", "m7♭5"}, {"ø7", "m7♭5"}, {"-7♭5", "m7♭5"}, {"min7♭5", "m7♭5"},
        {"°", "dim"}, {"o", "dim"}, {"°7", "dim7"}, {"o7", "dim7"},
        {"+", "aug"}, {"♯5", "aug"},
        {"sus", "sus4"}, {"7sus", "7sus4"},
        {"mMaj7", "m(maj7)"}, {"mmaj7", "m(maj7)"}, {"mM7", "m(maj7)"}, {"m(M7)", "m(maj7)"},
        {"-Δ7", "m(maj7)"},
        {"7+", "7♯5"}, {"+7", "7♯5"}, {"aug7", "7♯5"}, {"7+5", "7♯5"},
        {"-6", "m6"}, {"min6", "m6"},
        {"add2", "add9"}, {"madd9", "m(add9)"},
        {"M9", "maj9"}, {"Δ9", "maj9"}, {"-9", "m9"}, {"min9", "m9"},
        {"9sus", "9sus4"}, {"69", "6/9"}, {"-11", "m11"},
    };
    for (const Alias& a : aliases) {
        // The space keeps a leading sign of the alias out of the root.
        std::string typed = std::string("D ") + a.alias;
        std::string canonical = std::string("D") + a.canonical;
        int32_t root, bass;
        uint32_t got, want;
        ASSERT_TRUE(parseChord(canonical.c_str(), nullptr, nullptr, &want)) << canonical;
        ASSERT_TRUE(parseChord(typed.c_str(), &root, &bass, &got)) << typed;
        EXPECT_EQ(got, want) << typed;
        EXPECT_EQ(root, 2) << typed;
        EXPECT_EQ(bass, 2) << typed;
    }
}

TEST(ChordParse, RootsAccidentalsBassesAndAlterations) {
    const Parsed cases[] = {
        // roots and one accidental, ASCII or sign; the pitch class wraps
        {"F♯m7", 6, 6, bits({0, 3, 7, 10})},
        {"Cb", 11, 11, bits({0, 4, 7})},
        {"E#", 5, 5, bits({0, 4, 7})},
        {"B♭-7", 10, 10, bits({0, 3, 7, 10})},
        {"A♭maj7", 8, 8, bits({0, 4, 7, 11})},
        {"C#5", 1, 1, bits({0, 7})},
        {"C♯♯5", 1, 1, bits({0, 4, 8})},
        {"Gsus", 7, 7, bits({0, 5, 7})},
        // ASCII signs in the quality become signs; spaces vanish
        {"Cm7b5", 0, 0, bits({0, 3, 6, 10})},
        {"C7#9", 0, 0, bits({0, 3, 4, 7, 10})},
        {"C m 7", 0, 0, bits({0, 3, 7, 10})},
        // slash basses
        {"C/E", 0, 4, bits({0, 4, 7})},
        {"B♭maj7/D", 10, 2, bits({0, 4, 7, 11})},
        {"C/Bb", 0, 10, bits({0, 4, 7})},
        {"Am/G♯", 9, 8, bits({0, 3, 7})},
        {"D/Cb", 2, 11, bits({0, 4, 7})},
        // alterations taken off the end, one after another
        {"C7♭9♯5", 0, 0, bits({0, 1, 4, 8, 10})},
        {"Cmaj7♯11", 0, 0, bits({0, 4, 6, 7, 11})},
        {"C7alt", 0, 0, bits({0, 1, 3, 4, 6, 8, 10})},
        {"C7♭13", 0, 0, bits({0, 4, 7, 8, 10})},
        {"C7♭5", 0, 0, bits({0, 4, 6, 10})},
        {"C9♯11", 0, 0, bits({0, 2, 4, 6, 7, 10})},
        {"C7#9b13", 0, 0, bits({0, 3, 4, 7, 8, 10})},
        {"Cmaj7#5", 0, 0, bits({0, 4, 8, 11})},
        {"Cm7♭5♭9", 0, 0, bits({0, 1, 3, 6, 10})},
        {"C7alt/E", 0, 4, bits({0, 1, 3, 4, 6, 8, 10})},
    };
    for (const Parsed& c : cases) expectParses(c);
}

TEST(ChordParse, RefusesUnreadableTexts) {
    const char* cases[] = {
        "",        "c",     "H7",     "Cbb",   "C♭♭",  "C6/9/E", "Calt", "C/",    "C/H",
        "C/E/",    "C/Ebb", "C/E7",   "Cx",    "C7sus2", "Cmaj13", "C♮",  "C\xE2\x99", "/E",
        "C / E",   " C",    "Cmm",    "C7♯5♯", "C♭5x",
    };
    for (const char* text : cases) {
        int32_t root = 99, bass = 99;
        uint32_t intervals = 99;
        EXPECT_FALSE(parseChord(text, &root, &bass, &intervals)) << text;
        EXPECT_EQ(root, 99) << text;  // nothing written on failure
    }
    EXPECT_FALSE(parseChord(nullptr, nullptr, nullptr, nullptr));
}

TEST(ChordParse, QualityTextLimitCountsNormalisedBytes) {
    // "7" and ten "b9" normalise to 41 bytes and shorten to 7♭9; eleven make 45.
    std::string ten = "C7";
    for (int i = 0; i < 10; ++i) ten += "b9";
    EXPECT_TRUE(parseChord(ten.c_str(), nullptr, nullptr, nullptr));
    EXPECT_FALSE(parseChord((ten + "b9").c_str(), nullptr, nullptr, nullptr));
    // Spaces write nothing, so any number of them is fine.
    std::string spaced = "C" + std::string(200, ' ') + "m7";
    EXPECT_TRUE(parseChord(spaced.c_str(), nullptr, nullptr, nullptr));
    std::string longRun = "C" + std::string(44, 'm');
    EXPECT_FALSE(parseChord(longRun.c_str(), nullptr, nullptr, nullptr));
}

TEST(ChordParse, PitchClassesIncludeTheBass) {
    struct Case {
        const char* text;
        uint32_t classes;
    } cases[] = {
        {"C", bits({0, 4, 7})},
        {"C/E", bits({0, 4, 7})},
        {"C/B♭", bits({0, 4, 7, 10})},
        {"A7", bits({9, 1, 4, 7})},
        {"B♭m", bits({10, 1, 5})},
        {"H", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(chordPitchClasses(c.text), c.classes) << c.text;
    EXPECT_EQ(chordPitchClasses(nullptr), 0u);
}

TEST(ChordParse, PitchesPutTheBassFirst) {
    struct Case {
        const char* text;
        std::vector<int32_t> pitches;
    } cases[] = {
        {"C", {0, 4, 7}},
        {"C/E", {4, 12, 16, 19}},
        {"G/B", {11, 19, 23, 26}},
        {"Am/C", {0, 9, 12, 16}},
        {"A7", {9, 13, 16, 19}},
        {"C13", {0, 2, 4, 7, 9, 10}},
        {"x", {}},
    };
    for (const Case& c : cases) {
        int32_t out[12] = {};
        uint32_t n = chordPitches(c.text, out, 12);
        EXPECT_EQ(std::vector<int32_t>(out, out + n), c.pitches) << c.text;
    }
    int32_t out[2] = {};
    EXPECT_EQ(chordPitches("C/E", out, 2), 2u);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 12);
    EXPECT_EQ(chordPitches("C", out, 0), 0u);
    EXPECT_EQ(chordPitches("C", nullptr, 4), 0u);
}

}  // namespace
}  // namespace kv
