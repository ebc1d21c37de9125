#include "core/ui/inspect/LineOfFifths.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

TEST(LineOfFifths, ReadsNoteNames) {
    struct Case {
        const char* text;
        int32_t fifths;
    };
    const Case cases[] = {
        {"C", 0},     {"D", 2},      {"E", 4},         {"F", -1},         {"G", 1},         {"A", 3},
        {"B", 5},     {"F#", 6},     {"F♯m7", 6},      {"C#", 7},         {"C♯", 7},        {"Bb", -2},
        {"B♭", -2},   {"Bbm7", -2},  {"Cb", -7},       {"Ebb", -10},      {"E♭♭", -10},     {"A♯♯", 17},
        {"G#b", 1},   {"D♯♭#", 9},   {"Esus4/G", 4},   {"B#", 12},        {"Fb", -8},       {"Am", 3},
    };
    for (const Case& c : cases) {
        int32_t f = 99;
        EXPECT_TRUE(fifthsOfNoteName(c.text, &f)) << c.text;
        EXPECT_EQ(f, c.fifths) << c.text;
    }
}

TEST(LineOfFifths, RefusesTextsThatAreNoNoteName) {
    const char* refused[] = {"", "c", "H", " C", "m7", "#C", "♯C", "1"};
    for (const char* text : refused) {
        int32_t f = 99;
        EXPECT_FALSE(fifthsOfNoteName(text, &f)) << text;
        EXPECT_EQ(f, 99) << text;
    }
    int32_t f = 99;
    EXPECT_FALSE(fifthsOfNoteName(nullptr, &f));
    EXPECT_EQ(f, 99);
}

TEST(LineOfFifths, NamesPlaces) {
    struct Case {
        int32_t fifths;
        int32_t letter;  // 0 C .. 6 B
        int32_t accidentals;
    };
    const Case cases[] = {
        {0, 0, 0},  {1, 4, 0},   {-1, 3, 0},  {5, 6, 0},   {6, 3, 1},   {7, 0, 1},    {12, 6, 1},
        {-2, 6, -1}, {-6, 4, -1}, {-7, 0, -1}, {-8, 3, -1}, {14, 0, 2}, {16, 1, 2}, {-15, 3, -2}, {-10, 2, -2},
    };
    for (const Case& c : cases) {
        int32_t letter = -1, accidentals = 99;
        noteNameOfFifths(c.fifths, &letter, &accidentals);
        EXPECT_EQ(letter, c.letter) << c.fifths;
        EXPECT_EQ(accidentals, c.accidentals) << c.fifths;
    }
}

TEST(LineOfFifths, NamingAndReadingRoundTrip) {
    for (int32_t f = -40; f <= 40; ++f) {
        int32_t letter, accidentals;
        noteNameOfFifths(f, &letter, &accidentals);
        std::string name(1, "CDEFGAB"[letter]);
        for (int32_t i = 0; i < accidentals; ++i) name += "♯";
        for (int32_t i = 0; i > accidentals; --i) name += "b";
        int32_t back = 0;
        ASSERT_TRUE(fifthsOfNoteName(name.c_str(), &back)) << name;
        EXPECT_EQ(back, f) << name;
    }
}

TEST(LineOfFifths, PitchClassesReadFromGFlatToB) {
    const int32_t expected[12] = {0, -5, 2, -3, 4, -1, -6, 1, -4, 3, -2, 5};
    for (int32_t pc = 0; pc < 12; ++pc) {
        EXPECT_EQ(pitchClassFifths(pc), expected[pc]) << pc;
        EXPECT_EQ(pitchClassFifths(pc + 12), expected[pc]) << pc;
        EXPECT_EQ(pitchClassFifths(pc - 24), expected[pc]) << pc;
    }
}

}  // namespace
}  // namespace kv
