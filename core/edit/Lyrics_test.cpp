#include <gtest/gtest.h>

#include <string>

#include "core/edit/EditTesting.h"

namespace kv {
namespace {

struct LyricsTest : ::testing::Test, EditFixture {
    uint32_t clip = guitarClip(3840);
    std::vector<uint64_t> notes;

    LyricsTest() {
        for (int i = 0; i < 4; ++i) notes.push_back(note(clip, 960 * i, 0, 3));
        notes.push_back(note(clip, 960, 1, 3));  // a second note on the second onset
    }
    std::string text(uint32_t verse, int64_t from = 0, uint32_t capacity = 256) {
        std::vector<char> buffer(capacity + 1, '#');
        uint32_t n = lyricsText(d, clip, from, buffer.data(), capacity, verse);
        EXPECT_EQ(buffer[n], 0);
        return std::string(buffer.data(), n);
    }
    const char* lyric(uint64_t h, uint32_t verse) {
        static EntitySnapshot s;
        s = get(h);
        return s.lyricText(verse, nullptr);
    }
};

TEST_F(LyricsTest, SyllablesGoOnePerOnset) {
    uint32_t count = 99;
    ASSERT_EQ(e.setLyrics(clip, 0, "Hel-lo  - world", &count, 0), kEditDone);
    EXPECT_EQ(count, 4u);
    EXPECT_STREQ(lyric(notes[0], 0), "Hel");
    EXPECT_EQ(get(notes[0]).lyric.hyphen, 1);
    EXPECT_STREQ(lyric(notes[1], 0), "lo");
    EXPECT_EQ(get(notes[1]).lyric.hyphen, 0);
    EXPECT_EQ(lyric(notes[4], 0), nullptr);  // the onset's first note only
    EXPECT_EQ(lyric(notes[2], 0), nullptr);
    EXPECT_STREQ(lyric(notes[3], 0), "world");
    ASSERT_EQ(e.history.undoStack.count, 1u);
    EXPECT_STREQ(e.history.undoName(), "Set Lyrics");
    EXPECT_EQ(text(0), "Hel-lo - world");
}

TEST_F(LyricsTest, TextReadsBackToTheSameSyllables) {
    const char* texts[] = {"a b c d", "one-two--four", "- - x", "x---", "ab- cd-", "-- y z"};
    for (const char* t : texts) {
        for (uint32_t verse : {0u, 3u}) {
            uint32_t count = 0;
            ASSERT_EQ(e.setLyrics(clip, 0, t, &count, verse), kEditDone);
            std::vector<std::string> first;
            for (uint64_t h : notes) first.push_back(lyric(h, verse) ? lyric(h, verse) : "");
            const std::string written = text(verse);
            ASSERT_EQ(e.setLyrics(clip, 0, written.c_str(), &count, verse), kEditDone);
            for (size_t i = 0; i < notes.size(); ++i)
                EXPECT_EQ(first[i], lyric(notes[i], verse) ? lyric(notes[i], verse) : "") << t << " / " << written;
        }
    }
}

TEST_F(LyricsTest, SettingAgainClearsFromTheTickOn) {
    uint32_t count = 0;
    ASSERT_EQ(e.setLyrics(clip, 0, "a b c d", &count, 2), kEditDone);
    ASSERT_EQ(e.setLyrics(clip, 1920, "", &count, 2), kEditDone);
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(lyric(notes[1], 2), "b");
    EXPECT_EQ(lyric(notes[2], 2), nullptr);
    EXPECT_EQ(lyric(notes[3], 2), nullptr);
    EXPECT_EQ(text(2, 960), "b");
    EXPECT_EQ(text(2, 1921), "");
    ASSERT_TRUE(e.history.undo(&d));
    EXPECT_STREQ(lyric(notes[3], 2), "d");
}

TEST_F(LyricsTest, LongSyllablesAndFullBuffers) {
    uint32_t count = 0;
    std::string word = std::string(21, 'a') + "\xC3\xA9" + "zz";
    ASSERT_EQ(e.setLyrics(clip, 0, (word + " b").c_str(), &count, 0), kEditDone);
    EXPECT_EQ(std::string(lyric(notes[0], 0)), std::string(21, 'a'));
    EXPECT_STREQ(lyric(notes[1], 0), "b");
    // Room for the first syllable only: it needs its length and two more bytes.
    EXPECT_EQ(text(0, 0, 23), std::string(21, 'a'));
    EXPECT_EQ(text(0, 0, 22), "");
    EXPECT_EQ(lyricsText(d, clip, 0, nullptr, 0, 0), 0u);
    char one[1] = {'#'};
    EXPECT_EQ(lyricsText(d, 9999, 0, one, 1, 0), 0u);
    EXPECT_EQ(one[0], 0);
}

TEST_F(LyricsTest, BadArgumentsRecordNothing) {
    uint32_t count = 5;
    EXPECT_EQ(e.setLyrics(clip, 0, "a", &count, 5), kEditBadArgument);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(e.setLyrics(9999, 0, "a", &count, 0), kEditBadArgument);
    EXPECT_EQ(e.setLyrics(clip, -1, "a", &count, 0), kEditBadArgument);
    EXPECT_EQ(e.history.undoStack.count, 0u);
    // Past the clip's end there are no onsets: nothing to set.
    EXPECT_EQ(e.setLyrics(clip, 3840, "a", &count, 0), kEditDone);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(e.history.undoStack.count, 0u);
}

}  // namespace
}  // namespace kv
