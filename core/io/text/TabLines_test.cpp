#include "core/io/text/TabLines.h"

#include "core/model/DrumPieces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kv {
namespace {

struct LineCase {
    const char* line;
    bool tab;
    const char* name;
    const char* body;  // the body as written, when a tab line
    uint32_t repeat;
    const char* why;
};

const LineCase kLines[] = {
    {"e|---0---2---|", true, "e", "---0---2---", 0, "named string with closing bar"},
    {"|--5h7--|", true, "", "--5h7--", 0, "no name, hammer-on"},
    {"E|-----------|", true, "E", "-----------", 0, "dashes only is still a string"},
    {"e|--|", false, "", "", 0, "body shorter than four"},
    {"B|---3---|x2", true, "B", "---3---", 2, "repeat after the last bar line"},
    {"B|---3---|---5--", true, "B", "---3---|---5--", 0, "dashes after the last bar: all body"},
    {"Eb|-----|", true, "Eb", "-----", 0, "flat name"},
    {"C#4 |--1--", true, "C#4", "--1--", 0, "name with octave, space before bar"},
    {"Guitar|-----|", true, "Guitar", "-----", 0, "six name characters"},
    {"Acoustic|-----|", false, "", "", 0, "seventh letter: a word"},
    {"Eb|---", false, "", "", 0, "body of three"},
    {"PM------|", false, "", "", 0, "palm-mute line"},
    {"pm-------|", false, "", "", 0, "palm-mute line, lower case"},
    {"LR|------|", false, "", "", 0, "LR is no string name"},
    {"Verse 1", false, "", "", 0, "section name"},
    {"This is just a line of prose about the song.", false, "", "", 0, "prose"},
    {"e|--caf\xc3\xa9--|", false, "", "", 0, "non-ASCII in the body"},
    {"  G|--7b9r7--5/7--|", true, "G", "--7b9r7--5/7--", 0, "leading blanks, bend and slide"},
    {"D||:--2--3--:||", true, "D", "--2--3--:", 0, "repeat signs"},
    {"A|--0--x--(5)--<12>--|| x4", true, "A", "--0--x--(5)--<12>--", 4, "dead, ghost, harmonic, double bar"},
    {"HH|x-x-x-x-x-x-x-x-|", true, "HH", "x-x-x-x-x-x-x-x-", 0, "hi-hat drum line"},
    {"BD|o-------o-------|", true, "BD", "o-------o-------", 0, "kick drum line"},
    {"e|-12-14-15-17-19-20-|", true, "e", "-12-14-15-17-19-20-", 0, "mostly digits, enough dashes"},
    {"e|1234567891011121314|", false, "", "", 0, "too few dashes"},
    {"Am      G       F", false, "", "", 0, "chord line"},
    {"", false, "", "", 0, "empty"},
    {"   \t ", false, "", "", 0, "blank"},
    {"e|---0---|   ", true, "e", "---0---", 0, "trailing blanks trimmed"},
    {"e|-abcdefghijk-|", false, "", "", 0, "letters outside the grammar"},
};

TEST(TabLines, ClassifiesRealLookingLines) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.why);
        TabLine line;
        const bool tab = classifyTabLine(c.line, std::strlen(c.line), 7, &line);
        EXPECT_EQ(tab, c.tab) << c.line;
        EXPECT_EQ(line.line, 7u);
        if (!tab || !c.tab) continue;
        EXPECT_STREQ(line.name, c.name);
        EXPECT_EQ(std::string(c.line + line.bodyStart, line.bodyLength), c.body);
        EXPECT_EQ(line.repeatCount, c.repeat);
    }
}

TEST(TabLines, ReadsOnlyWithinTheLength) {
    // The same bytes cut short: the body ends where the length does.
    const char* text = "e|---0---2---|tail that is not part of the line";
    TabLine line;
    ASSERT_TRUE(classifyTabLine(text, 14, 0, &line));
    EXPECT_EQ(line.bodyLength, 11u);
    EXPECT_FALSE(classifyTabLine(text, 5, 0, &line));
}

struct SniffCase {
    const char* text;
    bool tab;
    const char* why;
};

const SniffCase kTexts[] = {
    {"e|---0---|\nB|---1---|\n", true, "two adjacent strings"},
    {"e|---0---|\r\nB|---1---|\r\n", true, "Windows line ends"},
    {"e|---0---|\n\nB|---1---|\n", false, "a blank line between"},
    {"Intro\nAm  G\ne|---0---|\nB|---1---|", true, "text before the staff, no final line feed"},
    {"e|---0---|", false, "one line is not enough"},
    {"Just a note to the band.\nSee you at eight.\n", false, "prose"},
    {"\xef\xbb\xbf" "e|---0---|\nB|---1---|\n", false, "a byte-order mark spoils the first line"},
    {"\xef\xbb\xbf" "e|---0---|\nB|---1---|\nG|---0---|\n", true, "the next two lines still count"},
    {"HH|x-x-x-x-|\nSD|----o---|\nBD|o-------|\n", true, "a drum staff"},
    {"", false, "empty"},
};

TEST(TabLines, TellsTabFromOtherText) {
    for (const SniffCase& c : kTexts) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(looksLikeTextTab(c.text, std::strlen(c.text)), c.tab);
    }
}

TEST(TabLines, ReadsRepeatCounts) {
    const struct {
        const char* text;
        uint32_t count;
    } cases[] = {
        {"x3", 3},           {"3x", 3}, {"(x4)", 4}, {"Repeat 2 times", 2}, {"play 4x", 4}, {"x1", 0},
        {"x65", 0},          {"3 more", 0}, {"[x64]", 64}, {"X2", 2}, {"", 0}, {"x", 0},
        {"x99999999999", 0}, {"times", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(repeatCountOf(c.text, std::strlen(c.text)), c.count) << c.text;
}

TEST(TabLines, SplitsWordsByCharacterColumns) {
    TabWord words[kMaxTabWords];
    const char* line = "  Am   G/B";
    ASSERT_EQ(splitWords(line, std::strlen(line), words), 2u);
    EXPECT_EQ(words[0].column, 2u);
    EXPECT_STREQ(words[0].text, "Am");
    EXPECT_EQ(words[1].column, 7u);
    EXPECT_STREQ(words[1].text, "G/B");

    // "é" is one character: the next word's column counts it once.
    const char* accented = "caf\xc3\xa9 au lait";
    ASSERT_EQ(splitWords(accented, std::strlen(accented), words), 3u);
    EXPECT_EQ(words[1].column, 5u);

    // A long word is cut back to a whole character within 31 bytes.
    std::string longWord(30, 'a');
    longWord += "\xc3\xa9\xc3\xa9";
    ASSERT_EQ(splitWords(longWord.data(), longWord.size(), words), 1u);
    EXPECT_EQ(std::strlen(words[0].text), 30u);

    // Words past the 64th still move the columns but are not stored.
    std::string many;
    for (int i = 0; i < 70; ++i) many += "w ";
    EXPECT_EQ(splitWords(many.data(), many.size(), words), kMaxTabWords);
}

TEST(TabLines, TellsChordLines) {
    const struct {
        const char* line;
        bool chords;
    } cases[] = {
        {"Am      G       F   C", true}, {"N.C.   E5  | %", true}, {"Hello there friend", false},
        {"| % |", false},                {"Cmaj7  D/F#  Em7b5", true},
    };
    for (const auto& c : cases) {
        TabWord words[kMaxTabWords];
        const uint32_t n = splitWords(c.line, std::strlen(c.line), words);
        EXPECT_EQ(isChordLine(words, n), c.chords) << c.line;
    }
}

TEST(TabLines, GuessesLabels) {
    const struct {
        const char* text;
        int32_t kind;
        const char* name;
    } cases[] = {
        {"Lead Guitar:", kTabLabelPart, "Lead Guitar"},
        {"[Chorus]", kTabLabelSection, "Chorus"},
        {"Verse 2", kTabLabelSection, "Verse 2"},
        {"[Intro]", kTabLabelSection, "Intro"},
        {"Intro:", kTabLabelSection, "Intro"},
        {"Solo (play softly)", kTabLabelSection, "Solo (play softly)"},
        {"Bass", kTabLabelPart, "Bass"},
        {"This is the part where everybody sings along loudly", kTabLabelNone, ""},
        {"   ", kTabLabelNone, ""},
        {":::", kTabLabelNone, ""},
    };
    for (const auto& c : cases) {
        char name[48];
        EXPECT_EQ(guessLabel(c.text, std::strlen(c.text), name), c.kind) << c.text;
        if (c.kind != kTabLabelNone) {
            EXPECT_STREQ(name, c.name);
        }
    }
}

TEST(TabLines, NamesDrumPieces) {
    const struct {
        const char* name;
        int32_t piece;
    } cases[] = {
        {"HH", 2}, {"hat", 2}, {"SD", 3}, {"Snr", 3}, {"BD", 7}, {"K", 7}, {"CC", 0}, {"C2", 11},
        {"Rd", 1}, {"T1", 4},  {"MT", 5}, {"FT", 6},  {"HF", 8}, {"CN", 9}, {"Spl", 10}, {"Zz", -1}, {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(drumPieceFromName(c.name), c.piece) << c.name;
    // Names outside the aliases fall back to the pieces' short labels.
    ASSERT_GE(drumPieceFromName("cb"), 0);
    EXPECT_STREQ(drumPiece(uint32_t(drumPieceFromName("cb")))->key, "cowbell");
    ASSERT_GE(drumPieceFromName("TA"), 0);
    EXPECT_STREQ(drumPiece(uint32_t(drumPieceFromName("TA")))->key, "tambourine");
}

}  // namespace
}  // namespace kv
