#include <gtest/gtest.h>

#include <cstring>

#include "core/model/Components.h"

namespace kv {
namespace {

void copyText(char (&field)[23], const char* text) {
    size_t n = std::strlen(text);
    std::memcpy(field, text, n < 22 ? n : 22);
}

EntitySnapshot note(const char* lyric, bool lyricHyphen, const char* const verses[4] = nullptr,
                    uint8_t verseHyphens = 0) {
    EntitySnapshot s;
    s.clear();
    s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
    if (lyric) {
        s.mask |= ComponentBit::kLyric;
        copyText(s.lyric.text, lyric);
        s.lyric.hyphen = lyricHyphen;
    }
    if (verses) {
        s.mask |= ComponentBit::kVerses;
        for (uint32_t v = 0; v < 4; ++v) {
            if (verses[v]) copyText(s.verses.text[v], verses[v]);
            s.verses.hyphen[v] = (verseHyphens >> v) & 1;
        }
    }
    return s;
}

TEST(ResolveVerse, WhichLineEachPassShows) {
    const char* oneAndThree[4] = {"one", nullptr, "three", nullptr};
    const char* secondOnly[4] = {nullptr, "two", nullptr, nullptr};
    struct Case {
        EntitySnapshot s;
        int32_t want[6];  // verses 0..5
    };
    const Case cases[] = {
        {note(nullptr, false), {-1, -1, -1, -1, -1, -1}},
        {note("la", false), {0, 0, 0, 0, 0, 0}},
        {note(nullptr, false, oneAndThree), {-1, 1, -1, 3, -1, -1}},
        {note("la", false, oneAndThree), {0, 1, -1, 3, -1, -1}},
        {note("la", false, secondOnly), {0, -1, 2, -1, -1, -1}},
    };
    for (uint32_t c = 0; c < sizeof cases / sizeof cases[0]; ++c)
        for (uint32_t v = 0; v < 6; ++v) EXPECT_EQ(cases[c].s.resolveVerse(v), cases[c].want[v]) << c << " verse " << v;
}

TEST(ResolveVerse, VerseTextWithoutItsComponentBitIsIgnored) {
    const char* all[4] = {"a", "b", "c", "d"};
    EntitySnapshot s = note("la", false, all);
    s.mask &= ~ComponentBit::kVerses;
    EXPECT_EQ(s.resolveVerse(2), 0);
    s.mask &= ~ComponentBit::kLyric;
    EXPECT_EQ(s.resolveVerse(0), -1);
}

TEST(LyricText, TextsAndHyphens) {
    const char* verses[4] = {"one", "", "three", nullptr};
    EntitySnapshot s = note("la", true, verses, 0b0101);
    bool hyphen = false;
    EXPECT_STREQ(s.lyricText(0, &hyphen), "la");
    EXPECT_TRUE(hyphen);
    EXPECT_STREQ(s.lyricText(1, &hyphen), "one");
    EXPECT_TRUE(hyphen);
    hyphen = true;
    EXPECT_EQ(s.lyricText(2, &hyphen), nullptr);
    EXPECT_FALSE(hyphen);
    EXPECT_STREQ(s.lyricText(3, &hyphen), "three");
    EXPECT_TRUE(hyphen);
    EXPECT_EQ(s.lyricText(4, nullptr), nullptr);
    hyphen = true;
    EXPECT_EQ(s.lyricText(5, &hyphen), nullptr);
    EXPECT_FALSE(hyphen);
    EXPECT_STREQ(note("la", false).lyricText(0, &hyphen), "la");
    EXPECT_FALSE(hyphen);
    EXPECT_EQ(note(nullptr, false).lyricText(0, &hyphen), nullptr);
}

TEST(LyricText, UnterminatedFieldsAreNoText) {
    EntitySnapshot s = note("la", false);
    std::memset(s.lyric.text, 'x', sizeof s.lyric.text);
    s.lyric.hyphen = 1;
    bool hyphen = true;
    EXPECT_EQ(s.lyricText(0, &hyphen), nullptr);
    EXPECT_FALSE(hyphen);
    EXPECT_EQ(s.resolveVerse(0), -1);

    const char* verses[4] = {"one", nullptr, nullptr, nullptr};
    EntitySnapshot v = note(nullptr, false, verses);
    std::memset(v.verses.text[0], 'y', sizeof v.verses.text[0]);
    EXPECT_EQ(v.lyricText(1, nullptr), nullptr);
    EXPECT_EQ(v.resolveVerse(1), -1);
}

TEST(LyricText, LongestTextFits) {
    EntitySnapshot t = note("abcdefghijklmnopqrstuv", false);  // 22 bytes and the terminator
    EXPECT_STREQ(t.lyricText(0, nullptr), "abcdefghijklmnopqrstuv");
}

}  // namespace
}  // namespace kv
