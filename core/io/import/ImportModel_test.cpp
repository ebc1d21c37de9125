#include "core/io/import/ImportModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kv {
namespace {

struct Model {
    ImportScore s{};
    Model() { initImportScore(&s, nullptr); }
    ~Model() { freeImportScore(&s); }
    ImportBar& bar(uint8_t num = 4, uint8_t den = 4) {
        ImportBar* b = reserveImportBar(&s);
        b->numerator = num;
        b->denominator = den;
        return *b;
    }
};

std::vector<uint32_t> orderOf(const Array<ImportBar>& bars) {
    Array<uint32_t> order;
    order.init(nullptr);
    playOrder(bars, &order);
    std::vector<uint32_t> out(order.begin(), order.end());
    order.free();
    return out;
}

TEST(JumpText, ReadsNavigationTextsAsWritten) {
    struct Case {
        const char* text;
        bool ok;
        uint8_t jump, target, toCoda, mark;
    } cases[] = {
        {"D.S. al Coda", true, 2, 1, 0, 0},
        {"ds al coda", true, 2, 1, 0, 0},
        {"DS_AL-CODA", true, 2, 1, 0, 0},
        {"Dal Segno Segno al Fine", true, 3, 3, 0, 0},
        {"D.S.S. al Fine", true, 3, 3, 0, 0},
        {"Da Capo", true, 1, 0, 0, 0},
        {"D.C. al Double Coda", true, 1, 2, 0, 0},
        {"D.C. al Segno", false, 0, 0, 0, 0},  // no such jump
        {"To Coda", true, 0, 0, 1, 0},
        {"al coda", true, 0, 0, 1, 0},  // al coda alone means to coda
        {"To Double Coda", true, 0, 0, 2, 0},
        {"Fine", true, 0, 0, 0, 16},
        {"Coda", true, 0, 0, 0, 4},
        {"Segno", false, 0, 0, 0, 0},  // signs are read from the sign itself
        {"", false, 0, 0, 0, 0},
        {nullptr, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint8_t j = 9, t = 9, tc = 9, mk = 9;
        EXPECT_EQ(jumpTextParse(c.text, &j, &t, &tc, &mk), c.ok) << (c.text ? c.text : "null");
        EXPECT_EQ(j, c.jump) << (c.text ? c.text : "null");
        EXPECT_EQ(t, c.target) << (c.text ? c.text : "null");
        EXPECT_EQ(tc, c.toCoda) << (c.text ? c.text : "null");
        EXPECT_EQ(mk, c.mark) << (c.text ? c.text : "null");
    }
}

TEST(JumpText, JudgesOnlyTheFirst47SignificantCharacters) {
    // Spacing does not count towards the 47; letters past them are never
    // seen, so a long text is nothing the phrases know.
    std::string longFine = "d.c. al fine" + std::string(60, ' ');
    uint8_t j, t, tc, mk;
    EXPECT_TRUE(jumpTextParse(longFine.c_str(), &j, &t, &tc, &mk));  // spaces do not count
    std::string over = "dc" + std::string(45, 'a') + "alfine";
    EXPECT_FALSE(jumpTextParse(over.c_str(), &j, &t, &tc, &mk));
}

TEST(PlayOrder, UnrollsRepeatsEndingsAndJumps) {
    struct Case {
        const char* why;
        std::vector<std::vector<int>> bars;  // {repeatStart, repeatCount, endings, marks, jump, jumpTarget, toCoda}
        std::vector<uint32_t> order;
    } cases[] = {
        {"plain", {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}}, {0, 1}},
        {"repeat twice", {{1, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0, 0}}, {0, 1, 2, 0, 1, 2}},
        {"repeat three times", {{1, 0, 0, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0, 0}}, {0, 1, 0, 1, 0, 1}},
        {"close without start repeats from the top",
         {{0, 0, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
         {0, 1, 0, 1, 2}},
        {"two endings",
         {{1, 0, 0, 0, 0, 0, 0}, {0, 2, 1, 0, 0, 0, 0}, {0, 0, 2, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
         {0, 1, 0, 2, 3}},
        {"da capo plays the last ending after the jump",
         {{1, 0, 0, 0, 0, 0, 0}, {0, 2, 1, 0, 0, 0, 0}, {0, 0, 2, 0, 1, 0, 0}},
         {0, 1, 0, 2, 0, 2}},
        {"dal segno without any segno is ignored", {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 1, 0}}, {0, 1}},
        {"dal segno taken once",
         {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 2, 0, 0}},
         {0, 1, 2, 1, 2}},
        {"to coda passed first, taken after the D.S.",
         {{0, 0, 0, 1, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 1},
          {0, 0, 0, 0, 2, 1, 0},
          {0, 0, 0, 4, 0, 0, 0}},
         {0, 1, 2, 0, 1, 3}},
        {"fine after a da capo",
         {{0, 0, 0, 16, 0, 0, 0}, {0, 0, 0, 0, 1, 3, 0}, {0, 0, 0, 0, 0, 0, 0}},
         {0, 1, 0}},
    };
    for (const Case& c : cases) {
        Model m;
        for (const auto& v : c.bars) {
            ImportBar& b = m.bar();
            b.repeatStart = uint8_t(v[0]);
            b.repeatCount = uint16_t(v[1]);
            b.endings = uint16_t(v[2]);
            b.marks = uint8_t(v[3]);
            b.jump = uint8_t(v[4]);
            b.jumpTarget = uint8_t(v[5]);
            b.toCoda = uint8_t(v[6]);
        }
        EXPECT_EQ(orderOf(m.s.bars), c.order) << c.why;
    }
}

TEST(PlayOrder, StopsAtOneHundredThousandBars) {
    Model m;
    for (int i = 0; i < 3; ++i) m.bar();
    m.s.bars[0].repeatStart = 1;
    m.s.bars[2].repeatCount = 60000;
    EXPECT_EQ(orderOf(m.s.bars).size(), kMaxPlayedBars);
}

TEST(PickupBar, ShortFirstBarTakesTheMeterOfItsContent) {
    struct Case {
        double content;
        uint32_t bars;
        bool ok;
        uint8_t num, den;
    } cases[] = {
        {1920, 2, true, 2, 4},   // two quarters
        {1440, 2, true, 3, 8},   // a dotted quarter
        {360, 2, true, 3, 32},   // three 32nds
        {1920, 1, false, 4, 4},  // a song of one bar has no pickup
        {3840, 2, false, 4, 4},  // full
        {0, 2, false, 4, 4},     // unknown
        {1000, 2, false, 4, 4},  // no meter fits
    };
    for (const Case& c : cases) {
        Model m;
        for (uint32_t i = 0; i < c.bars; ++i) m.bar();
        m.s.bars[0].contentLength = c.content;
        EXPECT_EQ(applyPickupBar(&m.s), c.ok) << c.content;
        EXPECT_EQ(m.s.bars[0].numerator, c.num) << c.content;
        EXPECT_EQ(m.s.bars[0].denominator, c.den) << c.content;
        EXPECT_EQ(m.s.pickup, c.ok ? 1 : 0);
    }
}

TEST(ImportTuplets, QuintupletsMakeOneBracketPerGroupTripletsNone) {
    Model m;
    m.bar();
    TupletSlots* slots = new TupletSlots{};
    // Ten quintuplet sixteenths (two groups) in track 1 voice 0, then triplets.
    double at = 0;
    for (int i = 0; i < 10; ++i) {
        accumulateTuplet(slots, &m.s, 1, 0, 0, at, 240, 240, 5, 4, 192);
        at += 192;
    }
    for (int i = 0; i < 3; ++i) {
        accumulateTuplet(slots, &m.s, 1, 0, 0, at, 480, 480, 3, 2, 320);
        at += 320;
    }
    flushTuplets(slots, &m.s);
    ASSERT_EQ(m.s.tuplets.count, 2u);
    for (uint32_t g = 0; g < 2; ++g) {
        const ImportTuplet& t = m.s.tuplets[g];
        EXPECT_EQ(t.track, 1);
        EXPECT_EQ(t.count, 5);
        EXPECT_EQ(t.normal, 4);
        EXPECT_EQ(t.unit, 4);  // sixteenths
        EXPECT_DOUBLE_EQ(t.offset, g * 960.0);
        EXPECT_DOUBLE_EQ(t.length, 960.0);
    }
    delete slots;
}

TEST(ImportTuplets, UnfinishedGroupIsFlushedWhenMostlyThere) {
    Model m;
    m.bar();
    TupletSlots* slots = new TupletSlots{};
    // Three of five sixteenths (0.6 of a group) then the voice ends.
    for (int i = 0; i < 3; ++i) accumulateTuplet(slots, &m.s, 0, 1, 0, i * 192.0, 240, 240, 5, 4, 192);
    accumulateTuplet(slots, &m.s, 0, 1, 0, 576, 0, 0, 0, 0, 0);
    ASSERT_EQ(m.s.tuplets.count, 1u);
    EXPECT_EQ(m.s.tuplets[0].voice, 1);
    delete slots;
}

TEST(Hairpins, CrescendoWithoutLouderTargetRisesSixteen) {
    Model m;
    m.bar();
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 2; ++k) {  // chords of two notes
            ImportNote* n = reserveImportNote(&m.s);
            n->start = i * 960.0;
            n->velocity = 80;
            n->string = uint8_t(k);
            n->hairpin = 1;
        }
    }
    applyHairpins(&m.s, nullptr);
    const int expected[] = {80, 85, 90, 96};  // 16 * i / 3
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(m.s.notes[i].velocity, expected[i / 2]) << i;
}

TEST(Hairpins, DiminuendoLeadsToTheNextSofterChord) {
    Model m;
    m.bar();
    const int velocities[] = {100, 100, 100, 60};
    const int hairpins[] = {-1, -1, -1, 0};
    for (int i = 0; i < 4; ++i) {
        ImportNote* n = reserveImportNote(&m.s);
        n->start = i * 960.0;
        n->velocity = uint8_t(velocities[i]);
        n->hairpin = int8_t(hairpins[i]);
    }
    applyHairpins(&m.s, nullptr);
    // The span is notes 0 to 2; the target is note 3, the first softer one just after it.
    EXPECT_EQ(m.s.notes[0].velocity, 100);
    EXPECT_EQ(m.s.notes[1].velocity, 100 - 40 * 1 / 3);
    EXPECT_EQ(m.s.notes[2].velocity, 100 - 40 * 2 / 3);
    EXPECT_EQ(m.s.notes[3].velocity, 60);
}

TEST(Whammy, KeepsFirstAndLastOfEightPoints) {
    GpWhammy w{};
    w.count = 10;
    for (uint16_t i = 0; i < 8; ++i) w.points[i] = GpWhammyPoint{uint16_t(i * 100), int16_t(-100 * i)};
    ModCurve c;
    whammyFromPoints(&c, w);
    EXPECT_EQ(c.flags, 1);
    EXPECT_EQ(c.target, 0);
    ASSERT_EQ(c.pointCount, 6);
    // Source points round(7 * g / 5): 0, 1, 3, 4, 6, 7.
    const uint16_t positions[] = {0, 100, 300, 400, 600, 700};
    for (int g = 0; g < 6; ++g) EXPECT_EQ(c.points[g].position, positions[g]) << g;

    GpWhammy flat{};
    flat.count = 3;
    whammyFromPoints(&c, flat);
    EXPECT_EQ(c.pointCount, 0);
    EXPECT_EQ(c.flags, 0);
}

TEST(ImportTexts, Latin1BecomesUtf8WithinItsField) {
    char text[16] = "caf\xE9 \xFC";
    latin1ToUtf8(text, sizeof text);
    EXPECT_STREQ(text, "caf\xC3\xA9 \xC3\xBC");
    // 10 Latin-1 letters do not fit 16 bytes as UTF-8: cut before the first
    // that does not fit with the terminator, never inside one.
    char small[16];
    std::memset(small, '\xE9', 10);
    small[10] = 0;
    latin1ToUtf8(small, sizeof small);
    EXPECT_EQ(std::strlen(small), 14u);
    // Plain letters fill the field to the last byte before the terminator.
    char ascii[8] = "abcdefg";
    latin1ToUtf8(ascii, sizeof ascii);
    EXPECT_STREQ(ascii, "abcdefg");
    // A lyrics line of 600 letters keeps them all.
    std::string line(600, '\xE9');
    std::vector<char> big(2048, 0);
    std::memcpy(big.data(), line.data(), line.size());
    latin1ToUtf8(big.data(), uint32_t(big.size()));
    EXPECT_EQ(std::strlen(big.data()), 1200u);
}

TEST(ImportTexts, LyricSyllablesSplitAtSpacesAndHyphens) {
    const char* text = "  Hel-lo  wor+ld\n\xC3\xA9t\xC3\xA9";
    uint32_t pos = 0;
    char out[24];
    uint8_t hyphen = 9;
    struct Step {
        const char* syllable;
        uint8_t hyphen;
    } steps[] = {{"Hel", 1}, {"lo", 0}, {"wor", 0}, {"ld", 0}, {"\xC3\xA9t\xC3\xA9", 0}};
    for (const Step& s : steps) {
        ASSERT_TRUE(nextLyricSyllable(text, &pos, out, sizeof out, &hyphen));
        EXPECT_STREQ(out, s.syllable);
        EXPECT_EQ(hyphen, s.hyphen);
    }
    EXPECT_FALSE(nextLyricSyllable(text, &pos, out, sizeof out, &hyphen));
    EXPECT_EQ(pos, std::strlen(text));
    // A syllable longer than the buffer is cut on a character boundary.
    uint32_t p2 = 0;
    char tiny[4];
    ASSERT_TRUE(nextLyricSyllable("a\xC3\xA9\xC3\xA9", &p2, tiny, sizeof tiny, &hyphen));
    EXPECT_STREQ(tiny, "a\xC3\xA9");
}

}  // namespace
}  // namespace kv
