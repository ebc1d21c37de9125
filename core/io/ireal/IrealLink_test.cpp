// Links written by hand from the format's description; the scrambled chord
// data was laid out block by block on paper.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/ireal/IrealChart.h"

namespace kv {
namespace {

std::string decoded(const char* text, bool* ok = nullptr, uint8_t* scrambled = nullptr) {
    Array<char> out;
    out.init(nullptr);
    uint8_t s = 9;
    const bool r = decodeIrealLink(text, &out, &s);
    if (ok) *ok = r;
    if (scrambled) *scrambled = s;
    std::string text_;
    if (r) {
        EXPECT_GT(out.count, 0u);
        EXPECT_EQ(out.data[out.count - 1], 0);  // terminated, the NUL counted
        text_.assign(out.data, out.count - 1);
    }
    out.free();
    return text_;
}

TEST(IrealLink, DecodesTheTextBehindTheScheme) {
    const struct {
        const char* what;
        const char* link;
        bool ok;
        uint8_t scrambled;
        std::string text;
    } cases[] = {
        {"percent 20 is a space", "irealb://My%20Song", true, 1, "My Song"},
        {"either case of hex", "irealb://%2a%2A%7c", true, 1, "**|"},
        {"percent without hex stays", "irealb://50%zz%4", true, 1, "50%zz%4"},
        {"plus is kept", "irealb://a+b", true, 1, "a+b"},
        {"a space ends the link", "irealb://Song=X more text", true, 1, "Song=X"},
        {"a quote ends the link", "<a href=\"irealbook://Old=Song\">x</a>", true, 0, "Old=Song"},
        {"line end and angle bracket", "irealb://a\nb", true, 1, "a"},
        {"angle bracket", "irealb://a<b", true, 1, "a"},
        {"old scheme is plain", "irealbook://Tune", true, 0, "Tune"},
        {"scheme inside other text", "see irealb://X", true, 1, "X"},
        {"no scheme", "http://irealb.example", false, 9, ""},
        {"scheme alone", "irealb://", true, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        uint8_t scrambled = 0;
        EXPECT_EQ(decoded(c.link, &ok, &scrambled), c.text);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(scrambled, c.scrambled);
        }
    }
}

std::string unscrambled(const std::string& data) {
    Array<char> out;
    out.init(nullptr);
    unscrambleIrealChords(data.data(), data.size(), &out);
    std::string s(out.data, out.count - 1);
    out.free();
    return s;
}

TEST(IrealLink, UnscramblesBlocksOfFifty) {
    // 101 bytes: one block of 50 is rearranged, the last 51 stay as they are.
    const std::string block = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx";
    const std::string tail = "01234567890123456789012345678901234567890123456789+";
    ASSERT_EQ(block.size() + tail.size(), 101u);
    // Worked by hand: 0-4 from 49-45, 10-23 from 39-26 and back, the rest kept.
    const std::string expected = std::string("xwvut") + "FGHIJ" + "nmlkjihgfedcba" + "YZ" + "XWVUTSRQPONMLK" + "opqrs" +
                                 "EDCBA" + tail;
    EXPECT_EQ(unscrambled(block + tail), expected);
    // 51 bytes or fewer: no block at all.
    EXPECT_EQ(unscrambled(block + "Z"), block + "Z");
    // The short forms, each match taking its bytes.
    EXPECT_EQ(unscrambled("C7KclLZF7XyQLLZZ"), "C7| x |F7   L |Z");
    EXPECT_EQ(unscrambled(""), "");
}

// Three songs and a playlist name. The first song's chord data:
//   [T44*AEb^7 C-7LZF-7 Bb7LZEb^7KclLZBh7 E7b9 ][*BAb^7XyQ|Ab-7 Db7LZEb^7 C-7LZF-7 Bb7 Z
// with its first 50 bytes scrambled.
const char* kPlaylist =
    "Share this: irealb://Test%20Tune%2C%20The=Doe%20John==Medium%20Swing=Eb==1r34LbKcu7"
    "%5EbAB%2AAEb%5E77E%207hBZLlcK7%5EbZEL7bB%207-FZL7-C%20b9%20%5D%5B%2A44T%5B7XyQ%7CAb-7%20Db7LZEb%5E7%20C-7LZF-7%"
    "20Bb7%20Z==160=3"
    "===Blues%2C%20A=Smith==Blues=F==1r34LbKcu7%7BF7XyQ%7CBb7XyQ%7CF7XyQ%7D"
    "===%20%20Waltz%20=X==Jazz%20Waltz=G-==1r34LbKcu7T34G-%20%20%7CD7%20%20Z==500=x"
    "===Test%20List tail";

TEST(IrealLink, ReadsTheSongsOfAPlaylist) {
    Array<char> chords;
    chords.init(nullptr);
    IrealSong song;
    ASSERT_TRUE(readIrealSong(kPlaylist, 0, &song, &chords));
    EXPECT_STREQ(song.title, "The Test Tune");
    EXPECT_STREQ(song.composer, "Doe John");
    EXPECT_STREQ(song.style, "Medium Swing");
    EXPECT_STREQ(song.key, "Eb");
    EXPECT_EQ(song.tempo, 160);
    EXPECT_EQ(song.repeats, 3);
    EXPECT_EQ(song.scrambled, 1);
    EXPECT_STREQ(chords.data,
                 "[T44*AEb^7 C-7 |F-7 Bb7 |Eb^7| x |Bh7 E7b9 ][*BAb^7   |Ab-7 Db7 |Eb^7 C-7 |F-7 Bb7 Z");

    ASSERT_TRUE(readIrealSong(kPlaylist, 1, &song, &chords));
    EXPECT_STREQ(song.title, "A Blues");
    EXPECT_EQ(song.tempo, 0);  // no tempo field
    EXPECT_STREQ(chords.data, "{F7   |Bb7   |F7   }");

    ASSERT_TRUE(readIrealSong(kPlaylist, 2, &song, &chords));
    EXPECT_STREQ(song.title, "Waltz");  // spaces trimmed
    EXPECT_STREQ(song.key, "G-");
    EXPECT_EQ(song.tempo, 0);    // 500 lies outside 0 to 400
    EXPECT_EQ(song.repeats, 0);  // no number
    EXPECT_STREQ(chords.data, "T34G-  |D7  Z");

    // The text behind the last separator is the playlist's name, no song.
    EXPECT_FALSE(readIrealSong(kPlaylist, 3, &song, &chords));
    chords.free();
}

TEST(IrealLink, OneSeparatorHoldsOneSong) {
    Array<char> chords;
    chords.init(nullptr);
    IrealSong song;
    const char* link = "irealb://Solo=Me==Rock=C==1r34LbKcu7C%20Z==120===Name";
    EXPECT_TRUE(readIrealSong(link, 0, &song, &chords));
    EXPECT_STREQ(song.style, "Rock");
    EXPECT_FALSE(readIrealSong(link, 1, &song, &chords));
    EXPECT_TRUE(readIrealSong("irealb://Solo=Me==Rock=C==1r34LbKcu7C%20Z", 0, &song, &chords));
    EXPECT_FALSE(readIrealSong("irealb://Solo=Me==Rock=C==1r34LbKcu7C%20Z", 1, &song, &chords));
    chords.free();
}

TEST(IrealLink, OldLinksKeepTheirFieldsInPlace) {
    Array<char> chords;
    chords.init(nullptr);
    IrealSong song;
    ASSERT_TRUE(readIrealSong("irealbook://Old%20Song=Composer=Bossa%20Nova=C-=n=[C^7%20|A-7%20|D-7%20|G7%20Z", 0, &song,
                              &chords));
    EXPECT_EQ(song.scrambled, 0);
    EXPECT_STREQ(song.title, "Old Song");
    EXPECT_STREQ(song.style, "Bossa Nova");
    EXPECT_STREQ(song.key, "C-");
    EXPECT_STREQ(chords.data, "[C^7 |A-7 |D-7 |G7 Z");
    chords.free();
}

TEST(IrealLink, RefusesLinksWithoutASong) {
    const struct {
        const char* what;
        const char* link;
    } cases[] = {
        {"no scheme", "Title=Me==Rock=C==1r34LbKcu7C Z"},
        {"no chord field", "irealb://Title=Me==Rock=C==C%20Z==120"},
        {"chord mark too short", "irealb://Title=Me==Rock=C==1r34LbKcu=="},
        {"chord field in field 2", "irealb://Title=Me=1r34LbKcu7C%20Z"},
        {"old link of five fields", "irealbook://A=B=C=D=E"},
        {"empty", ""},
        {"null", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Array<char> chords;
        chords.init(nullptr);
        IrealSong song;
        std::memset(&song, 0x55, sizeof song);
        EXPECT_FALSE(readIrealSong(c.link, 0, &song, &chords));
        EXPECT_EQ(song.title[0], 0);
        chords.free();
    }
}

TEST(IrealLink, LongFieldsAreCut) {
    std::string title(200, 'x');
    std::string link = "irealb://" + title + "=" + std::string(100, 'y') + "==" + std::string(80, 's') + "=" +
                       std::string(30, 'k') + "==1r34LbKcu7C==99999999999999999999=-5";
    Array<char> chords;
    chords.init(nullptr);
    IrealSong song;
    ASSERT_TRUE(readIrealSong(link.c_str(), 0, &song, &chords));
    EXPECT_EQ(std::strlen(song.title), 63u);
    EXPECT_EQ(std::strlen(song.composer), 63u);
    EXPECT_EQ(std::strlen(song.style), 31u);
    EXPECT_EQ(std::strlen(song.key), 7u);
    EXPECT_EQ(song.tempo, 0);
    EXPECT_EQ(song.repeats, -5);
    chords.free();
}

}  // namespace
}  // namespace kv
