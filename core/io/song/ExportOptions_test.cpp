#include "core/io/song/ExportOptions.h"

#include <gtest/gtest.h>

#include "core/app/Preferences.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kv {
namespace {

ExportOptions defaults() {
    ExportOptions o;
    o.initDefaults(0, false);
    return o;
}

std::string toJson(const ExportOptions& o) {
    Array<char> out;
    out.init(nullptr);
    exportOptionsToJson(o, &out);
    std::string text(out.data, out.count);
    out.free();
    return text;
}

bool same(const ExportOptions& a, const ExportOptions& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class ExportOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { arena.init(nullptr, 4096); }
    void TearDown() override { arena.freeAll(); }

    JsonNode* parse(const std::string& text) {
        stored.push_back(text);
        return jsonParse(stored.back().data(), stored.back().size(), &arena);
    }

    Arena arena;
    std::vector<std::string> stored;
};

TEST(ExportOptions, DefaultsFollowThePreferences) {
    struct Case {
        uint32_t audioFormat;
        bool clean;
        uint8_t expectedFormat;
    };
    const Case cases[] = {{0, false, 0}, {1, true, 1}, {3, false, 3}, {4, true, 0}, {255, false, 0}};
    for (const Case& c : cases) {
        ExportOptions o;
        std::memset(&o, 0xAB, sizeof o);
        o.initDefaults(c.audioFormat, c.clean);
        EXPECT_EQ(o.audioFormat, c.expectedFormat);
        EXPECT_EQ(o.clean, c.clean ? 1 : 0);
        EXPECT_EQ(o.rate48k, 1);
        EXPECT_EQ(o.ringOut, 1);
        EXPECT_EQ(o.each, 1);
        EXPECT_EQ(o.format, 0);
        EXPECT_EQ(o.gp5, 0);
        EXPECT_EQ(o.trackCount, 0u);
        EXPECT_EQ(o.scoreCount, 0u);
        EXPECT_EQ(o.spare[0] | o.spare[1], 0);
        EXPECT_EQ(o.tracks[63] | o.scores[31], 0u);
    }
}

TEST(ExportOptions, DefaultsReadTheProcessPreferences) {
    Preferences saved;
    copyPreferences(&saved);
    for (uint8_t format = 0; format <= 3; ++format) {
        Preferences p = saved;
        p.exportAudioFormat = format;
        p.exportGuitarProClean = format & 1;
        setPreferences(&p);
        ExportOptions fromPreferences, explicitly;
        fromPreferences.initDefaults();
        explicitly.initDefaults(format, (format & 1) != 0);
        EXPECT_EQ(fromPreferences.audioFormat, format);
        EXPECT_EQ(fromPreferences.clean, format & 1);
        EXPECT_TRUE(same(fromPreferences, explicitly));
    }
    setPreferences(&saved);
}

TEST(ExportOptions, WritesTheHouseLayout) {
    EXPECT_EQ(toJson(defaults()),
              "{\n"
              "  \"format\": \"audio\",\n"
              "  \"range\": 0,\n"
              "  \"audio\": {\"files\": 0, \"format\": 0, \"rate\": 48000, \"ringOut\": true},\n"
              "  \"guitarPro\": {\"version\": \"gp\", \"clean\": false},\n"
              "  \"midi\": {\"perString\": false},\n"
              "  \"pdf\": {\"each\": true, \"scores\": []}\n"
              "}\n");

    ExportOptions o = defaults();
    o.format = 5;
    o.range = 2;
    o.trackCount = 2;
    o.tracks[0] = 3;
    o.tracks[1] = 2147483647;
    o.files = 1;
    o.audioFormat = 2;
    o.rate48k = 0;
    o.ringOut = 0;
    o.gp5 = 1;
    o.clean = 1;
    o.perString = 1;
    o.each = 0;
    o.scoreCount = 3;
    o.scores[0] = 0;
    o.scores[1] = 1;
    o.scores[2] = 1000;
    EXPECT_EQ(toJson(o),
              "{\n"
              "  \"format\": \"pdf\",\n"
              "  \"range\": 2,\n"
              "  \"tracks\": [3, 2147483647],\n"
              "  \"audio\": {\"files\": 1, \"format\": 2, \"rate\": 44100, \"ringOut\": false},\n"
              "  \"guitarPro\": {\"version\": \"gp5\", \"clean\": true},\n"
              "  \"midi\": {\"perString\": true},\n"
              "  \"pdf\": {\"each\": false, \"scores\": [-1, 0, 999]}\n"
              "}\n");
}

TEST(ExportOptions, AppendsAfterWhatIsThereAndNeverReadsPastTheLists) {
    ExportOptions o = defaults();
    o.format = 9;              // no such format: written as audio
    o.trackCount = 1000;       // counts past the lists are cut to the lists
    o.scoreCount = UINT32_MAX;
    for (uint32_t& t : o.tracks) t = 4;
    Array<char> out;
    out.init(nullptr);
    out.pushMany("x=", 2);
    exportOptionsToJson(o, &out);
    std::string text(out.data, out.count);
    out.free();
    EXPECT_EQ(text.rfind("x={\n  \"format\": \"audio\",", 0), 0u) << text;
    size_t tracks = text.find("\"tracks\": [");
    ASSERT_NE(tracks, std::string::npos);
    std::string list = text.substr(tracks, text.find(']', tracks) - tracks);
    EXPECT_EQ(std::count(list.begin(), list.end(), '4'), 64);
}

TEST_F(ExportOptionsTest, ValidRecordsSurviveARoundTrip) {
    std::vector<ExportOptions> records;
    for (int k = 0; k < 6; ++k) {
        ExportOptions o = defaults();
        o.format = uint8_t(k);
        o.range = uint8_t(k % 3);
        o.files = uint8_t((k + 1) % 3);
        o.audioFormat = uint8_t(k % 4);
        o.rate48k = uint8_t(k & 1);
        o.ringOut = uint8_t((k >> 1) & 1);
        o.gp5 = uint8_t((k >> 2) & 1);
        o.clean = uint8_t(k & 1);
        o.perString = uint8_t((k + 1) & 1);
        o.each = uint8_t((k >> 1) & 1);
        o.trackCount = k == 5 ? 64 : uint32_t(k);
        for (uint32_t i = 0; i < o.trackCount; ++i) o.tracks[i] = 1 + i * 33331 * uint32_t(k);
        o.scoreCount = k == 4 ? 32 : uint32_t(k);
        for (uint32_t i = 0; i < o.scoreCount; ++i) o.scores[i] = (i * 97 + uint32_t(k)) % 1001;
        records.push_back(o);
    }
    for (const ExportOptions& o : records) {
        JsonNode* node = parse(toJson(o));
        ASSERT_NE(node, nullptr);
        ExportOptions back = defaults();
        back.gp5 = 1;  // a start that differs everywhere it can
        back.range = 2;
        back.trackCount = 9;
        ASSERT_TRUE(exportOptionsFromJson(node, &back));
        EXPECT_TRUE(same(back, o)) << toJson(o) << "\nread back as\n" << toJson(back);
    }
}

TEST_F(ExportOptionsTest, ReadingKeepsResetsOrReplacesPerMember) {
    // A start with every field away from its default, so keeping and resetting differ.
    ExportOptions start = defaults();
    start.format = 3;
    start.range = 1;
    start.files = 2;
    start.audioFormat = 1;
    start.rate48k = 0;
    start.ringOut = 0;
    start.gp5 = 1;
    start.clean = 1;
    start.perString = 1;
    start.each = 0;
    start.trackCount = 1;
    start.tracks[0] = 5;
    start.scoreCount = 2;
    start.scores[0] = 2;
    start.scores[1] = 3;

    std::string manyTracks = "{\"tracks\": [";
    for (int i = 1; i <= 70; ++i) manyTracks += std::to_string(i) + (i < 70 ? ", " : "]}");
    std::string manyScores = "{\"pdf\": {\"scores\": [";
    for (int i = 0; i < 40; ++i) manyScores += std::to_string(i) + (i < 39 ? ", " : "]}}");

    // Every case also clears the tracks and, without "range", the range.
    struct Case {
        std::string json;
        std::function<void(ExportOptions&)> expect;
    };
    const std::vector<Case> cases = {
        {"{}", [](ExportOptions&) {}},
        {R"({"format": "score", "range": 1})", [](ExportOptions& o) { o.range = 1; }},
        {R"({"format": 1})", [](ExportOptions&) {}},
        {R"({"format": "guitarPro", "range": 2})", [](ExportOptions& o) { o.format = 1, o.range = 2; }},
        {R"({"format": "pdf"})", [](ExportOptions& o) { o.format = 5; }},
        {R"({"range": 3})", [](ExportOptions&) {}},
        {R"({"range": -1})", [](ExportOptions&) {}},
        {R"({"range": "2"})", [](ExportOptions&) {}},
        {R"({"tracks": [3, 0, -2, 7, "9"]})", [](ExportOptions& o) { o.trackCount = 2, o.tracks[0] = 3, o.tracks[1] = 7; }},
        {R"({"tracks": [1.9, 0.5, 2147483647, 2147483648, 1e300, null]})",
         [](ExportOptions& o) { o.trackCount = 2, o.tracks[0] = 1, o.tracks[1] = 2147483647; }},
        {R"({"tracks": 5})", [](ExportOptions&) {}},
        {manyTracks,
         [](ExportOptions& o) {
             o.trackCount = 64;
             for (uint32_t i = 0; i < 64; ++i) o.tracks[i] = i + 1;
         }},
        {R"({"audio": {}})", [](ExportOptions& o) { o.rate48k = 1, o.ringOut = 1; }},
        {R"({"audio": {"files": 5, "format": 4, "rate": 44100, "ringOut": false}})",
         [](ExportOptions& o) { o.files = 0, o.audioFormat = 0; }},
        {R"({"audio": {"files": 1, "format": 3, "rate": 44100.5}})",
         [](ExportOptions& o) { o.files = 1, o.audioFormat = 3, o.rate48k = 1, o.ringOut = 1; }},
        {R"({"audio": {"files": -1, "format": "wav16", "rate": "44100"}})",
         [](ExportOptions& o) { o.files = 0, o.rate48k = 1, o.ringOut = 1; }},
        {R"({"audio": 7})", [](ExportOptions&) {}},
        {R"({"guitarPro": {}})", [](ExportOptions& o) { o.gp5 = 0; }},
        {R"({"guitarPro": {"version": "gp5", "clean": false}})", [](ExportOptions& o) { o.clean = 0; }},
        {R"({"guitarPro": {"version": "GP5", "clean": 0}})", [](ExportOptions& o) { o.gp5 = 0; }},
        {R"({"midi": {}})", [](ExportOptions& o) { o.perString = 0; }},
        {R"({"midi": {"perString": true}})", [](ExportOptions&) {}},
        {R"({"pdf": {}})", [](ExportOptions& o) { o.each = 1, o.scoreCount = 0; }},
        {R"({"pdf": {"each": false, "scores": [-1, 0, 999, 1000, -2, 2.7, -0.5, "3"]}})",
         [](ExportOptions& o) {
             o.scoreCount = 5;
             uint32_t s[] = {0, 1, 1000, 3, 1};
             std::memcpy(o.scores, s, sizeof s);
         }},
        {R"({"pdf": {"each": false, "scores": 3}})", [](ExportOptions& o) { o.scoreCount = 0; }},
        {manyScores,
         [](ExportOptions& o) {
             o.each = 1, o.scoreCount = 32;
             for (uint32_t i = 0; i < 32; ++i) o.scores[i] = i + 1;
         }},
    };
    for (const Case& c : cases) {
        JsonNode* node = parse(c.json);
        ASSERT_NE(node, nullptr) << c.json;
        ExportOptions got = start;
        ASSERT_TRUE(exportOptionsFromJson(node, &got)) << c.json;
        ExportOptions expected = start;
        expected.range = 0;
        expected.trackCount = 0;
        c.expect(expected);
        EXPECT_TRUE(same(got, expected)) << c.json << "\ngave\n" << toJson(got) << "expected\n" << toJson(expected);
    }
}

TEST_F(ExportOptionsTest, AnythingButAnObjectLeavesTheRecordAlone) {
    ExportOptions start = defaults();
    start.format = 2;
    start.trackCount = 1;
    start.tracks[0] = 8;
    for (const char* text : {"[]", "5", "\"audio\"", "null", "[{\"format\": \"pdf\"}]"}) {
        ExportOptions got = start;
        EXPECT_FALSE(exportOptionsFromJson(parse(text), &got)) << text;
        EXPECT_TRUE(same(got, start)) << text;
    }
    ExportOptions got = start;
    EXPECT_FALSE(exportOptionsFromJson(nullptr, &got));
    EXPECT_TRUE(same(got, start));
}

}  // namespace
}  // namespace kv
