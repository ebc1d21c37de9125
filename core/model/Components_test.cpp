#include "core/model/Components.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kv {
namespace {

TEST(Chord, SetNameKeepsWholeCharactersWithinTwentyThreeBytes) {
    const std::string euro = "\xe2\x82\xac";  // three bytes
    struct Case { std::string text; size_t kept; };
    const Case cases[] = {
        {"", 0},
        {"Cmaj7", 5},
        {std::string(23, 'A'), 23},
        {std::string(30, 'A'), 23},
        {std::string(22, 'A') + euro, 22},      // the character would end at byte 25
        {std::string(20, 'A') + euro + "B", 23},  // the character ends exactly at byte 23
        {std::string(21, 'A') + euro, 21},  // starts at 21, would end at 24
        {"G\xc3\xa9" + std::string(22, 'x'), 23},
    };
    for (const Case& c : cases) {
        Chord chord;
        std::memset(&chord, 0x77, sizeof chord);
        chord.setName(c.text.c_str());
        size_t kept = c.kept;
        EXPECT_EQ(std::string(chord.name, strnlen(chord.name, sizeof chord.name)), c.text.substr(0, kept)) << c.text;
        for (size_t i = kept; i < sizeof chord.name; ++i) EXPECT_EQ(chord.name[i], 0) << c.text << " at " << i;
        EXPECT_EQ(chord.start, 0x7777777777777777);  // only the name is touched
    }
}

TEST(Chord, SetNameOfNullClearsTheName) {
    Chord chord{};
    chord.setName("Dm");
    chord.setName(nullptr);
    for (char c : chord.name) EXPECT_EQ(c, 0);
}

TEST(EntitySnapshot, ClearZeroesAllBytes) {
    EntitySnapshot s;
    std::memset(&s, 0xff, sizeof s);
    s.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(&s);
    for (size_t i = 0; i < sizeof s; ++i) ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(sizeof s, 496u);
}

}  // namespace
}  // namespace kv
