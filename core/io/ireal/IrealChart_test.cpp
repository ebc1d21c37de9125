// Charts, spellings and play orders worked out by hand from the chart
// language: slots, repeats, endings and jumps as a reader of the chart plays them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/ireal/IrealChart.h"

namespace kv {
namespace {

struct Chart {
    Array<IrealBar> bars;
    bool ok;
    explicit Chart(const char* text) {
        bars.init(nullptr);
        ok = parseIrealChart(text, &bars);
    }
    ~Chart() { bars.free(); }
    // "chord@slot ... /slots" of one bar.
    std::string layout(uint32_t i) const {
        std::string s;
        const IrealBar& b = bars[i];
        for (uint32_t k = 0; k < b.chordCount; ++k)
            s += std::string(b.chords[k]) + "@" + std::to_string(b.chordSlot[k]) + " ";
        return s + "/" + std::to_string(b.slots);
    }
    std::vector<std::string> layouts() const {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < bars.count; ++i) out.push_back(layout(i));
        return out;
    }
    std::vector<uint32_t> order(uint32_t capacity = 2048) const {
        std::vector<uint32_t> out(capacity + 1, 99999);
        const uint32_t n = irealPlayOrder(bars, out.data(), capacity);
        EXPECT_EQ(out[capacity], 99999u);  // nothing beyond the room
        out.resize(n);
        return out;
    }
};

TEST(IrealChart, SpellsChordsTheProgramsWay) {
    const struct {
        const char* ireal;
        const char* text;
    } cases[] = {
        {"C-7", "Cm7"},
        {"Bh7", "Bm7\u266D5"},
        {"Bh", "Bm7\u266D5"},
        {"Bh9", "Bm9\u266D5"},
        {"F^7", "Fmaj7"},
        {"F^", "Fmaj7"},
        {"F^9", "Fmaj9"},
        {"F^13", "Fmaj13"},
        {"C-^7", "Cm(maj7)"},
        {"Co7", "Cdim7"},
        {"Co", "Cdim"},
        {"C+", "Caug"},
        {"G7sus", "G7sus4"},
        {"G7sus2", "G7sus2"},
        {"G7b9/Ab", "G7\u266D9/A\u266D"},
        {"D2", "Dsus2"},
        {"Eb-7", "E\u266Dm7"},
        {"F#7#11", "F\u266F7\u266F11"},
        {"C7alt", "C7alt"},
        {"C/E", "C/E"},
        {"C/x", "C"},  // no root behind the slash: no bass
        {"H7", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ireal);
        char out[24];
        const uint32_t n = irealChordText(c.ireal, out, sizeof out);
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(n, std::strlen(c.text));
    }
    // Cut to the room without splitting a character.
    char small[4];
    EXPECT_EQ(irealChordText("Bb7", small, sizeof small), 1u);
    EXPECT_STREQ(small, "B");
}

TEST(IrealChart, KeysAsFifths) {
    const struct {
        const char* key;
        bool ok;
        int32_t fifths;
        uint8_t minor;
    } cases[] = {
        {"C", true, 0, 0},   {"G", true, 1, 0},   {"F", true, -1, 0}, {"Eb", true, -3, 0}, {"Eb-", true, -6, 1},
        {"A-", true, 0, 1},  {"G#", true, -4, 0}, {"A#-", true, 7, 1}, {"Cb", true, -7, 0}, {"F#", true, 6, 0},
        {"B", true, 5, 0},   {"x", false, 0, 0},  {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        int32_t fifths = 99;
        uint8_t minor = 9;
        EXPECT_EQ(irealKeyFifths(c.key, &fifths, &minor), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(fifths, c.fifths);
        EXPECT_EQ(minor, c.minor);
    }
}

TEST(IrealChart, StylesChooseSmartStyles) {
    const struct {
        const char* style;
        int32_t numerator;
        int32_t smart;
    } cases[] = {
        {"Jazz Waltz", 3, 22},     {"Waltz", 3, 21},         {"Medium Swing", 3, 22}, {"Medium Swing", 4, 3},
        {"", 3, 22},               {"", 4, 3},               {"Bossa Nova", 4, 4},    {"Latin", 4, 4},
        {"Samba", 4, 16},          {"Reggae", 4, 7},         {"Funk", 4, 5},          {"Blues", 4, 6},
        {"Swing Blues", 4, 3},     {"Ballad", 4, 9},         {"Bluegrass", 4, 8},     {"Disco", 4, 13},
        {"R&B", 4, 15},            {"Rock", 4, 1},           {"Pop", 4, 2},           {"Hip Hop", 4, 12},
        {"Afro 12/8", 12, 23},     {"Something", 6, 23},     {"Rock Waltz", 3, 21},   {"Up Tempo Swing", 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.style) + " " + std::to_string(c.numerator));
        EXPECT_EQ(irealSmartStyle(c.style, c.numerator), c.smart);
    }
}

TEST(IrealChart, ChordsFillTheSlotsOfTheirBar) {
    const struct {
        const char* what;
        const char* chart;
        std::vector<std::string> bars;
    } cases[] = {
        {"three slots of C in 3/4", "T34C  |", {"C@0 /3"}},
        {"the missing slot goes to the first chord", "C G|", {"C@0 G@3 /4"}},
        {"two and two", "C7 F7 |", {"C7@0 F7@2 /4"}},
        {"nine chords keep four", "CDEFGABCD|", {"C@0 D@1 E@2 F@3 /4"}},
        {"eight small chords keep four of weight one", "sCDEFGABC|", {"C@0 D@1 E@2 F@3 /4"}},
        {"small chords are not raised", "sC lG|", {"C@0 G@2 /4"}},
        {"too many spaces are taken back in turn", "C    G    |", {"C@0 G@2 /4"}},
        {"12/8 has four slots", "T12C|", {"C@0 /4"}},
        {"6/8 has six", "T68C  F  |", {"C@0 F@3 /6"}},
        {"5/4", "T54C   G |", {"C@0 G@3 /5"}},
        {"a meter ahead of the chords counts for the bar", "|T34C|", {"C@0 /3"}},
        {"a meter after a chord waits", "C T34|G|", {"C@0 /4", "G@0 /3"}},
        {"U, Y, f and commas are passed over", "CUYf,|", {"C@0 /4"}},
        {"n is no chord", "n  |", {"N.C.@0 /4"}},
        {"W repeats the last chord", "C7 W |", {"C7@0 C7@2 /4"}},
        {"W with a new bass", "C7/E W/Bb |", {"C7/E@0 C7/B\u266D@2 /4"}},
        {"p in an empty bar acts as W", "C|pp|", {"C@0 /4", "C@0 /4"}},
        {"p is one more slot", "CpGp|", {"C@0 G@2 /4"}},
        {"W with nothing before adds nothing", "W|C|", {"C@0 /4"}},
        {"nor does its bass become a chord", "W/E|C|", {"C@0 /4"}},
        {"x repeats the bar", "C7 F7 |x|", {"C7@0 F7@2 /4", "C7@0 F7@2 /4"}},
        {"r repeats two bars", "C|D|r|", {"C@0 /4", "D@0 /4", "C@0 /4", "D@0 /4"}},
        {"a chord in parentheses is stepped over", "C(D7) |", {"C@0 /4"}},
        {"text between asterisks joins the chord", "C*7*|", {"C7@0 /4"}},
        {"empty bars are not bars", "||C|||", {"C@0 /4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chart chart(c.chart);
        EXPECT_EQ(chart.ok, !c.bars.empty());
        EXPECT_EQ(chart.layouts(), c.bars);
    }
}

TEST(IrealChart, MarksOfBars) {
    // The first song of the playlist test, as its chord string reads plain.
    Chart c("[T44*AEb^7 C-7 |F-7 Bb7 |Eb^7| x |Bh7 E7b9 ][*BAb^7   |Ab-7 Db7 |Eb^7 C-7 |F-7 Bb7 Z");
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.layouts(), (std::vector<std::string>{
                               "E\u266Dmaj7@0 Cm7@2 /4", "Fm7@0 B\u266D7@2 /4", "E\u266Dmaj7@0 /4", "E\u266Dmaj7@0 /4",
                               "Bm7\u266D5@0 E7\u266D9@2 /4", "A\u266Dmaj7@0 /4", "A\u266Dm7@0 D\u266D7@2 /4",
                               "E\u266Dmaj7@0 Cm7@2 /4", "Fm7@0 B\u266D7@2 /4"}));
    EXPECT_STREQ(c.bars[0].label, "A");
    EXPECT_STREQ(c.bars[5].label, "B");
    EXPECT_EQ(c.bars[4].sectionEnd, 1);
    EXPECT_EQ(c.bars[8].finalBar, 1);
    for (const IrealBar& b : c.bars) {
        EXPECT_EQ(b.numerator, 4);
        EXPECT_EQ(b.denominator, 4);
    }

    Chart labels("*V[C|*iD|*xE|*");
    ASSERT_EQ(labels.bars.count, 3u);
    EXPECT_STREQ(labels.bars[0].label, "Verse");
    EXPECT_STREQ(labels.bars[1].label, "Intro");
    EXPECT_STREQ(labels.bars[2].label, "x");

    Chart comments("[C <D.S. al Coda>|D<Fine>|E <3x>}|F<d.c. al fine>|G<play 12x>|A<unclosed");
    ASSERT_EQ(comments.bars.count, 6u);
    EXPECT_EQ(comments.bars[0].jump, kIrealJumpDsAlCoda);  // found in capitals
    EXPECT_EQ(comments.bars[1].fine, 1);
    EXPECT_EQ(comments.bars[2].repeatCount, 3);
    EXPECT_EQ(comments.bars[2].repeatEnd, 1);
    EXPECT_EQ(comments.bars[3].jump, kIrealJumpDcAlFine);
    EXPECT_EQ(comments.bars[4].repeatCount, 12);
    EXPECT_EQ(comments.bars[5].chordCount, 1);  // an unclosed comment ends the chart

    // Marks of an empty closing bar go onto the bar before it.
    Chart closing("{C |D | <2x>}");
    ASSERT_EQ(closing.bars.count, 2u);
    EXPECT_EQ(closing.bars[0].repeatStart, 1);
    EXPECT_EQ(closing.bars[1].repeatEnd, 1);
    EXPECT_EQ(closing.bars[1].repeatCount, 2);

    Chart signs("[SC |QD |N1E }|N2F ]G Z");
    ASSERT_EQ(signs.bars.count, 5u);
    EXPECT_EQ(signs.bars[0].segno, 1);
    EXPECT_EQ(signs.bars[1].coda, 1);
    EXPECT_EQ(signs.bars[2].ending, 1);
    EXPECT_EQ(signs.bars[3].ending, 2);
    EXPECT_EQ(signs.bars[4].ending, 0);  // "]" ends the endings
}

TEST(IrealChart, NothingToRead) {
    for (const char* text : {"", "   ", "||[]{}", "*", "<comment only", "xyz,,UYf"}) {
        SCOPED_TRACE(text);
        Chart c(text);
        EXPECT_FALSE(c.ok);
        EXPECT_EQ(c.bars.count, 0u);
    }
    Array<IrealBar> bars;
    bars.init(nullptr);
    EXPECT_FALSE(parseIrealChart(nullptr, &bars));
    bars.free();
}

TEST(IrealChart, PlayOrders) {
    const struct {
        const char* what;
        const char* chart;
        std::vector<uint32_t> order;
    } cases[] = {
        {"straight", "C|D|E|", {0, 1, 2}},
        {"a repeat plays twice", "{C|D}E|", {0, 1, 0, 1, 2}},
        {"three times from a comment", "{C|D <3x>}", {0, 1, 0, 1, 0, 1}},
        {"first and second endings", "{C |N1D }|N2E Z", {0, 1, 0, 2}},
        {"three endings", "{C |N1D }|N2E }|N3F Z", {0, 1, 0, 2, 0, 3}},
        {"endings of two bars", "{C |N1D |E }|N2F |G ]A Z", {0, 1, 2, 0, 3, 4, 5}},
        {"two repeats in a row", "{C}{D}", {0, 0, 1, 1}},
        {"a repeat without a start goes to the top", "C|D}E", {0, 1, 0, 1, 2}},
        {"D.S. al Coda", "[C |SD |EQ |F<D.S. al Coda> |QG Z", {0, 1, 2, 3, 1, 2, 4}},
        {"D.C. al Coda", "[C |DQ |E<D.C. al Coda> |QF Z", {0, 1, 2, 0, 1, 3}},
        {"D.C. al Fine", "[C |D<Fine> |E |F<D.C. al Fine> Z", {0, 1, 2, 3, 0, 1}},
        {"D.S. al Fine", "[C |SD |E<fine> |F<D.S. al Fine> Z", {0, 1, 2, 3, 1, 2}},
        {"D.S. without a segno starts at the top", "[C |D<D.S. al Fine> Z", {0, 1, 0, 1}},
        {"the second walk takes the last ending",
         "{C |N1D }|N2E ]F<D.C. al Fine>Z",
         {0, 1, 0, 2, 3, 0, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chart chart(c.chart);
        ASSERT_TRUE(chart.ok);
        EXPECT_EQ(chart.order(), c.order);
    }
    // The room given is never overrun.
    Chart c("{C|D <16x>}");
    EXPECT_EQ(c.order(5), (std::vector<uint32_t>{0, 1, 0, 1, 0}));
    EXPECT_EQ(c.order(0), (std::vector<uint32_t>{}));
    Array<IrealBar> none;
    none.init(nullptr);
    uint32_t out[4];
    EXPECT_EQ(irealPlayOrder(none, out, 4), 0u);
}

}  // namespace
}  // namespace kv
