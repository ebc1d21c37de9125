// The score style object and the score rows: what is stored, repaired and
// refused, and what is written back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/base/Arena.h"
#include "core/io/song/SongJson.h"
#include "core/io/song/SongJsonScore.h"
#include "core/io/song/SongJsonCaseTesting.h"
#include "core/io/song/SongJsonTesting.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

// Tracks 1 strings (voice 2), 3 drums (voice 4), 5 keys (voice 6); clips 7
// and 8 on track 1, 9 on track 3.
const std::string kTracks = R"("tracks": [{"id": 1, "tuning": [64, 59], "voices": [2]}, {"id": 3, "kind": "drums", "voices": [4]},
                                          {"id": 5, "kind": "keys", "voices": [6]}],
    "clips": [{"id": 7, "track": 1, "length": 960}, {"id": 8, "track": 1, "length": 960}, {"id": 9, "track": 3, "length": 960}])";

std::string song(const std::string& members) { return "{\"ppq\": 960, " + kTracks + ", " + members + "}"; }

ScoreStyle defaults() {
    ScoreStyle s;
    ScoreStyle::initDefaults(s);
    return s;
}

TEST(SongJsonScoreRead, RefusalsAndRepairs) {
    const std::vector<SongReadCase> cases = {
        {"an empty style is the default one", song(R"("style": {})"), 0,
         [](const Document& d) {
             ASSERT_EQ(d.styles.count, 1u);
             ScoreStyle def = defaults();
             EXPECT_EQ(std::memcmp(d.style(), &def, sizeof def), 0);
         }},
        {"a minimum staff size alone raises the staff size", song(R"("style": {"minStaffSize": 600})"), 0,
         [](const Document& d) {
             EXPECT_EQ(d.style()->staffSize, 600);
             EXPECT_EQ(d.style()->minStaffSize, 600);
         }},
        {"a staff size alone lowers the minimum", song(R"("style": {"staffSize": 200})"), 0,
         [](const Document& d) {
             EXPECT_EQ(d.style()->staffSize, 200);
             EXPECT_EQ(d.style()->minStaffSize, 200);
         }},
        {"a minimum above the staff size", song(R"("style": {"staffSize": 400, "minStaffSize": 600})"), 1,
         [](const Document& d) { EXPECT_EQ(d.styles.count, 0u); }},
        {"out-of-range values refuse the style",
         song(R"("style": {"playedShortest": 12}, "presentations": [{"id": 10, "name": "a", "style": {"barsPerSystem": 33}},
                 {"id": 11, "name": "b", "style": {"margins": [0, 2001]}}, {"id": 12, "name": "c", "style": {"margins": [0, "x"]}},
                 {"id": 13, "name": "d", "style": {"partNames": 4}}, {"id": 14, "name": "e", "style": {"spacing": 49}},
                 {"id": 15, "name": "f", "style": {"systemGap": 401}}, {"id": 16, "name": "g", "style": {"barNumbers": -1}},
                 {"id": 17, "name": "h", "style": 5}])"),
         9, [](const Document& d) {
             EXPECT_EQ(d.styles.count, 0u);
             EXPECT_EQ(d.presentations.count, 0u);
         }},
        {"the shortest played note as a power of two", song(R"("style": {"playedShortest": 32, "playedFill": "bar"})"), 0,
         [](const Document& d) {
             EXPECT_EQ(d.style()->playedShortest, 5);
             EXPECT_EQ(d.style()->playedFill, 2);
         }},
        {"a custom font needs its font", song(R"("style": {"fonts": {"titles": "custom2", "chords": "nope", "marks": "jazz"}})"),
         0,
         [](const Document& d) {
             EXPECT_EQ(d.style()->fonts[0], 0);
             EXPECT_EQ(d.style()->fonts[1], 0);
             EXPECT_EQ(d.style()->fonts[5], 4);
         }},
        {"a custom font with its font",
         song(R"("style": {"fonts": {"titles": "custom2"}, "customFonts": [0, 7, -1, "x", 9],
                           "textSizes": {"titles": 49, "chords": 200}, "textFaces": {"titles": "bold", "chords": "heavy"}})"),
         0,
         [](const Document& d) {
             const ScoreStyle& s = *d.style();
             EXPECT_EQ(s.fonts[0], 6);
             EXPECT_EQ(s.customFonts[1], 7u);
             EXPECT_EQ(s.customFonts[2], 0u);
             EXPECT_EQ(s.customFonts[3], 0u);
             EXPECT_EQ(s.textSizes[0], 0);
             EXPECT_EQ(s.textSizes[1], 200);
             EXPECT_EQ(s.textFaces[0], 2);
             EXPECT_EQ(s.textFaces[1], 0);
         }},
        {"repeats listed clear the others", song(R"("style": {"repeats": ["simile", "nope"]})"), 0,
         [](const Document& d) { EXPECT_EQ(d.style()->repeats, 4); }},
        {"an empty repeats list clears them all", song(R"("style": {"repeats": []})"), 0,
         [](const Document& d) { EXPECT_EQ(d.style()->repeats, 0); }},
        {"presentations: no name, a taken id, a break in both lists, bar 512 ignored",
         song(R"("presentations": [{"id": 10, "name": "Parts", "tracks": [1, 0, 4294967295, 4294967296, "x", 5.7],
                    "systemBreaks": [12, 13, 512, 0], "pageBreaks": [12, 511], "tab": true, "printed": true, "theme": "nope"},
                  {"id": 10, "name": "again"}, {"id": 11, "name": ""}, {"id": 0, "name": "zero"}])"),
         3, [](const Document& d) {
             const Presentation* p = d.presentationById(10);
             ASSERT_TRUE(p);
             EXPECT_EQ(p->count, 3u);
             EXPECT_EQ(p->tracks[1], 4294967295u);
             EXPECT_EQ(p->tracks[2], 5u);
             EXPECT_EQ(Presentation::breakAt(*p, 12), 2u);
             EXPECT_EQ(Presentation::breakAt(*p, 13), 1u);
             EXPECT_EQ(Presentation::breakAt(*p, 511), 2u);
             EXPECT_EQ(p->flags, kPresentationTab | kPresentationPrinted);
             EXPECT_EQ(p->theme, 0);
             EXPECT_EQ(p->styleMask, 0u);
         }},
        {"a presentation's style keeps the groups it names",
         song(R"("presentations": [{"id": 10, "name": "P", "style": {"landscape": true, "playedHold": true, "textSizes": {"titles": 60}}}])"),
         0, [](const Document& d) {
             const Presentation* p = d.presentationById(10);
             ASSERT_TRUE(p);
             EXPECT_EQ(p->styleMask, (1u << kStyleLandscape) | (1u << kStylePlayed));
             EXPECT_EQ(p->style.landscape, 1);
         }},
        {"smart parts: complexity 0, a bad register, missing track, register 4 keeps its range",
         song(R"("smart": [{"id": 10, "track": 1, "complexity": 0, "start": 0, "end": 960},
                           {"id": 11, "track": 1, "start": 0, "end": 960, "register": 4, "lowest": 40, "highest": 70, "seed": 4294967295},
                           {"id": 12, "track": 5, "wholeSong": true, "start": 5, "end": 9, "register": 2, "lowest": 40, "highest": 70,
                            "intro": true, "ending": true, "drone": true, "feel": 2, "density": 5, "fills": 0},
                           {"id": 13, "track": 1, "start": 0, "end": 960, "register": 5}, {"id": 14, "track": 8, "wholeSong": true},
                           {"id": 15, "track": 1, "start": 0, "end": 960, "seed": 4294967296}, {"id": 16, "track": 1, "start": 0, "end": 960, "style": 32},
                           {"id": 17, "track": 1, "start": 0, "end": 960, "lowest": 128}])"),
         6, [](const Document& d) {
             const SmartPart* p = d.smartPartById(11);
             ASSERT_TRUE(p);
             EXPECT_EQ(p->lowest, 40);
             EXPECT_EQ(p->highest, 70);
             EXPECT_EQ(p->seed, 4294967295u);
             EXPECT_EQ(p->intensity, 3);
             EXPECT_EQ(p->fills, 1);
             const SmartPart* whole = d.smartPartById(12);
             ASSERT_TRUE(whole);
             EXPECT_EQ(whole->start, 0);
             EXPECT_EQ(whole->lowest, 0);
             EXPECT_EQ(whole->flags, kSmartWholeSong | kSmartIntro | kSmartEnding | kSmartDrone);
         }},
        {"clefs: unknown names, a drum track, a lower staff of a guitar, a taken place",
         song(R"("clefs": [{"id": 10, "track": 1, "bar": 4, "clef": "auto"}, {"id": 11, "track": 1, "bar": 5, "clef": "alto"},
                           {"id": 12, "track": 1, "bar": 6}, {"id": 13, "track": 3, "bar": 0, "clef": "bass"},
                           {"id": 14, "track": 1, "bar": 0, "staff": 1, "clef": "bass"}, {"id": 15, "track": 5, "bar": 0, "staff": 1, "clef": "bass8vb"},
                           {"id": 16, "track": 1, "bar": 4, "clef": "treble"}, {"id": 17, "track": 1, "bar": 1048576, "clef": "treble"}])"),
         6, [](const Document& d) {
             EXPECT_EQ(d.clefById(10)->clef, -1);
             EXPECT_EQ(d.clefById(15)->clef, 3);
             EXPECT_EQ(d.clefById(15)->staff, 1);
         }},
        {"read bars: bad hashes, short arrays, another track's link, a taken bar",
         song(R"("readBars": [[10, 7, 0, 960, 3, 1, "00000000000000ff", 8], [11, 7, 0, 960, 4, 1, "xyz", 0],
                              [12, 7, 0, 960, 5, 1, "00000000000000000", 0], [13, 7, 0, 960], [14, 7, 0, 960, 6, 1, "", 9],
                              [15, 7, 0, 960, 3, 1, "", 0], [16, 7, 0, 0, 7, 1, "", 0], [17, 7, 0, 960, 8, 1, 5, 0],
                              [18, 7, 0, 960, 1048577, 1, "", 0], [19, 7, 0, 960, 9, 0, "", 0], [20, 8, 0, 960, 9, 1, "", 0]])"),
         9, [](const Document& d) {
             ASSERT_EQ(d.readBars.count, 2u);
             EXPECT_EQ(d.readBarById(10)->hash, 255u);
             EXPECT_EQ(d.readBarById(10)->linkedClip, 8u);
         }},
        {"ignore zones: non-number corners, pages past 16 bits, empty boxes",
         song(R"("ignoreZones": [{"id": 10, "sheet": 1, "page": 65535, "box": [0, 0, 1, 0.5]}, {"id": 11, "sheet": 1, "box": [0, "x", 1, 1]},
                                 {"id": 12, "sheet": 1, "page": 65536, "box": [0, 0, 1, 1]}, {"id": 13, "sheet": 1, "box": [0.5, 0, 0.5, 1]},
                                 {"id": 14, "sheet": 0, "box": [0, 0, 1, 1]}, {"id": 15, "sheet": 1, "box": [0, 0, 1]}])"),
         5, [](const Document& d) {
             ASSERT_EQ(d.ignoreZones.count, 1u);
             EXPECT_EQ(d.ignoreZones[0].y1, 0.5f);
         }},
    };
    runSongReadCases(cases);
}

// What a read writes back: the style member, or the presentation's style,
// with only what differs or what its mask names.
TEST(SongJsonScoreRead, WrittenForms) {
    struct Written {
        std::string text;
        const char* has;  // null: the key must be absent
        const char* key;
    } cases[] = {
        {song(R"("style": {})"), nullptr, "\"style\""},
        {song(R"("style": {"playedShortest": 32})"), "\"playedShortest\": 32, \"playedFill\": \"beat\"", nullptr},
        {song(R"("style": {"repeats": []})"), "\"repeats\": [], \"fonts\": {}, \"pedals\": \"lines\", \"staffSize\"", nullptr},
        {song(R"("style": {"fonts": {"titles": "custom2"}, "customFonts": [0, 7, 0, 0]})"),
         "\"fonts\": {\"titles\": \"custom2\"}, \"customFonts\": [0, 7, 0, 0], \"pedals\"", nullptr},
        {song(R"("presentations": [{"id": 10, "name": "P", "style": {"landscape": true}}])"), "\"style\": {\"landscape\": true}\n",
         nullptr},
        {song(R"("presentations": [{"id": 10, "name": "P", "style": {"tabStaves": "notation", "fingers": "text"}}])"),
         "\"style\": {\"tabStaves\": \"notation\", \"fingers\": \"text\"}\n", nullptr},
        {song(R"("presentations": [{"id": 10, "name": "P", "theme": "workspace", "systemBreaks": [3], "pageBreaks": [12]}])"),
         "\"systemBreaks\": [3],\n      \"pageBreaks\": [12]\n", nullptr},
        {song(R"("presentations": [{"id": 10, "name": "P"}])"), nullptr, "\"theme\""},
        {song(R"("clefs": [{"id": 10, "track": 5, "staff": 1, "bar": 2, "clef": "auto"}])"),
         "{\"id\": 10, \"track\": 5, \"staff\": 1, \"bar\": 2, \"clef\": \"auto\"}", nullptr},
        {song(R"("readBars": [[10, 7, 0, 960, 3, 1, "FF", 0]])"), "[10, 7, 0, 960, 3, 1, \"00000000000000ff\", 0]", nullptr},
        {song(R"("smart": [{"id": 10, "track": 5, "wholeSong": true, "register": 4, "lowest": 30, "highest": 50}])"),
         "{\"id\": 10, \"track\": 5, \"wholeSong\": true, \"style\": 0, \"intensity\": 3, \"complexity\": 3, \"fills\": 1, "
         "\"register\": 4, \"lowest\": 30, \"highest\": 50, \"seed\": 1}",
         nullptr},
    };
    for (const Written& c : cases) {
        TestDocument d;
        ASSERT_EQ(readSongJsonText(&d.d, c.text).dropped, 0u) << c.text;
        std::string out = songJsonText(d.d);
        if (c.has) {
            EXPECT_NE(out.find(c.has), std::string::npos) << out;
        }
        if (c.key) {
            EXPECT_EQ(out.find(c.key), std::string::npos) << out;
        }
    }
}

TEST(SongJsonScoreRead, StyleObjectLeavesOutputsAloneWhenRefused) {
    Arena arena;
    arena.init(nullptr, 4096);
    const char* text = R"({"staffSize": 1201})";
    JsonNode* o = jsonParse(text, std::strlen(text), &arena);
    ScoreStyle s{};
    s.id = 77;
    uint32_t mask = 99;
    EXPECT_FALSE(scoreStyleFromJson(o, &s, &mask));
    EXPECT_EQ(s.id, 77u);
    EXPECT_EQ(mask, 99u);
    arena.freeAll();
}

}  // namespace
}  // namespace kv
