#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/DrumPieces.h"
#include "core/model/DocumentTesting.h"
#include "core/model/Document.h"
#include "core/smart/DrumPatterns.h"
#include "core/smart/SmartLevels.h"
#include "core/smart/SmartPitched.h"
#include "core/smart/SmartStyles.h"

// The band's tables, row by row, against the data file taken from the
// published tables (styles, step strings, flags, feel, drum patterns,
// section words, instrument ranges).

namespace kv {
namespace {

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string item;
    while (std::getline(s, item, by)) out.push_back(item);
    if (!text.empty() && text.back() == by) out.push_back("");
    return out;
}

// Rows of the data file by their first word.
std::map<std::string, std::vector<std::vector<std::string>>> readTables() {
    std::map<std::string, std::vector<std::vector<std::string>>> rows;
    std::ifstream in(std::string(ZARN_SOURCE_DIR) + "/core/smart/testdata/band_tables.txt");
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        rows[line.substr(0, space)].push_back(split(line.substr(space + 1), '|'));
    }
    return rows;
}

std::vector<std::string> column(const char* const* values, uint32_t n) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < n; ++i)
        if (values[i]) out.push_back(values[i]);
    return out;
}

std::vector<std::string> listOf(const std::string& field) { return field.empty() ? std::vector<std::string>{} : split(field, ';'); }

class SmartTables : public testing::Test {
  protected:
    static void SetUpTestSuite() { rows = new auto(readTables()); }
    static void TearDownTestSuite() { delete rows; }
    static std::map<std::string, std::vector<std::vector<std::string>>>* rows;
};
std::map<std::string, std::vector<std::vector<std::string>>>* SmartTables::rows = nullptr;

TEST_F(SmartTables, StylesNamesGroovesAndFills) {
    const auto& styles = (*rows)["style"];
    ASSERT_EQ(styles.size(), kSmartStyleCount);
    for (const auto& r : styles) {
        const uint32_t n = uint32_t(std::stoul(r[0]));
        const SmartStyle* s = smartStyle(n);
        ASSERT_NE(s, nullptr) << n;
        EXPECT_EQ(s->name, r[1]);
        EXPECT_STREQ(smartStyleEnglishName(n), r[1].c_str());
        EXPECT_EQ(column(s->grooves, 5), listOf(r[2])) << r[1];
        EXPECT_EQ(column(s->fills, 3), listOf(r.size() > 3 ? r[3] : "")) << r[1];
        EXPECT_EQ(smartStyleFillCount(n), listOf(r.size() > 3 ? r[3] : "").size()) << r[1];
    }
}

TEST_F(SmartTables, StepStringsAndFlags) {
    const auto& steps = (*rows)["steps"];
    ASSERT_EQ(steps.size(), 25u);
    for (const auto& r : steps) {
        const SmartStyle* s = smartStyle(uint32_t(std::stoul(r[0])));
        ASSERT_NE(s, nullptr);
        SCOPED_TRACE(s->name);
        EXPECT_EQ(column(s->bass, 5), listOf(r[1]));
        EXPECT_EQ(column(s->walks, 4), listOf(r[2]));
        EXPECT_EQ(column(s->comp, 5), listOf(r[3]));
        EXPECT_EQ(column(s->keys, 5), listOf(r[4]));
    }
    const auto& flags = (*rows)["flags"];
    ASSERT_EQ(flags.size(), 25u);
    for (const auto& r : flags) {
        const SmartStyle* s = smartStyle(uint32_t(std::stoul(r[0])));
        ASSERT_NE(s, nullptr);
        SCOPED_TRACE(s->name);
        EXPECT_EQ(std::string(1, s->approach), r[1]);
        EXPECT_EQ(s->bassHeld, std::stoul(r[2]));
        EXPECT_EQ(s->chromatic, std::stoul(r[3]));
        EXPECT_EQ(s->bassOnKick, std::stoul(r[4]));
        EXPECT_EQ(s->power, std::stoul(r[5]));
        EXPECT_EQ(s->shortNotes, std::stoul(r[6]));
        EXPECT_EQ(s->eighths, std::stoul(r[7]));
        EXPECT_EQ(s->keysOctave, std::stoul(r[8]));
    }
}

TEST_F(SmartTables, FeelNumbers) {
    const auto& feel = (*rows)["feel"];
    ASSERT_EQ(feel.size(), 14u);
    uint32_t covered = 0;
    for (const auto& r : feel) {
        for (const std::string& style : listOf(r[0])) {
            const StyleFeel f = smartStyleParams(uint32_t(std::stoul(style)));
            SCOPED_TRACE(style);
            EXPECT_EQ(f.snare, std::stof(r[1]));
            EXPECT_EQ(f.drums, std::stof(r[2]));
            EXPECT_EQ(f.single, std::stof(r[3]));
            EXPECT_EQ(f.chord, std::stof(r[4]));
            ++covered;
        }
    }
    EXPECT_EQ(covered, kSmartStyleCount + 2);  // every style and two outside
}

TEST_F(SmartTables, DrumPatterns) {
    const auto& patterns = (*rows)["pattern"];
    ASSERT_EQ(patterns.size(), drumPatternCount());
    for (const auto& r : patterns) {
        const uint32_t n = uint32_t(std::stoul(r[0]));
        const DrumPattern& p = *drumPattern(n);
        SCOPED_TRACE(r[1]);
        EXPECT_EQ(p.name, r[1]);
        EXPECT_EQ(drumPatternByName(r[1].c_str()), &p);
        EXPECT_EQ(p.fill, std::stoul(r[2]));
        EXPECT_EQ(p.steps, std::stoul(r[3]));
        EXPECT_EQ(p.bars, std::stoul(r[4]));
        EXPECT_EQ(p.eighths, std::stoul(r[5]));
        const std::vector<std::string> lanes = listOf(r[6]);
        ASSERT_EQ(p.laneCount, lanes.size());
        for (uint32_t l = 0; l < lanes.size(); ++l) {
            const std::vector<std::string> parts = split(lanes[l], ':');
            ASSERT_EQ(parts.size(), 3u);
            EXPECT_EQ(int32_t(p.lanes[l].piece), parseDrumPieceKey(parts[0].c_str())) << l;
            const DrumPiece* piece = drumPiece(p.lanes[l].piece);
            ASSERT_NE(piece, nullptr);
            const std::string technique = parts[1] == "-" ? piece->techniques[0].name : parts[1];
            EXPECT_STREQ(piece->techniques[p.lanes[l].technique].name, technique.c_str()) << l;
            EXPECT_EQ(p.lanes[l].steps, parts[2]) << l;
            EXPECT_EQ(parts[2].size(), size_t(p.steps) * p.bars) << l;
        }
    }
    EXPECT_EQ(drumPattern(44), drumPattern(0));
}

TEST_F(SmartTables, SectionWordsGiveTheirLevels) {
    const auto& words = (*rows)["section"];
    ASSERT_EQ(words.size(), 14u);
    for (const auto& r : words) {
        Marker m{};
        m.tick = 0;
        std::string name = "The " + r[0];
        name[4] = char(name[4] - 'a' + 'A');  // case does not matter
        std::strncpy(m.name, name.c_str(), sizeof m.name - 1);
        EXPECT_EQ(sectionLevel(&m, 1, 0, 100), std::stoul(r[1])) << name;
        EXPECT_EQ(sectionLevel(&m, 1, 0, -1), 3u) << "a marker after the tick does not count";
    }
}

TEST_F(SmartTables, InstrumentRangesByProgram) {
    const auto& ranges = (*rows)["range"];
    ASSERT_EQ(ranges.size(), 63u);
    std::vector<std::pair<int32_t, int32_t>> expected(128, {36, 84});
    for (const auto& r : ranges)
        for (uint32_t p = std::stoul(r[0]); p <= std::stoul(r[1]); ++p) expected[p] = {std::stoi(r[2]), std::stoi(r[3])};
    for (uint32_t p = 0; p < 128; ++p) {
        int32_t lo, hi;
        instrumentRangeOfProgram(p, &lo, &hi);
        EXPECT_EQ(lo, expected[p].first) << p;
        EXPECT_EQ(hi, expected[p].second) << p;
    }
}

}  // namespace
}  // namespace kv
