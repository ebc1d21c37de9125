// Made songs holding every row of the mix, recordings, practice and score
// sections survive a write and a read byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/io/song/SongJsonRowsTesting.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

TEST(SongJsonRows, MadeSongsWriteReadAndWriteTheSameText) {
    std::string all;
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        TestDocument made;
        makeFullSong(&made.d, seed);
        std::string first = songJsonText(made.d);

        TestDocument read;
        SongJsonReadResult r = readSongJsonText(&read.d, first);
        ASSERT_EQ(r.code, kSongJsonRead) << "seed " << seed;
        ASSERT_EQ(r.dropped, 0u) << "seed " << seed << "\n" << first;
        ASSERT_EQ(songJsonText(read.d), first) << "seed " << seed;
        EXPECT_EQ(read.d.kept.entries.count, 0u) << "seed " << seed;
        EXPECT_GE(read.d.nextId, made.d.nextId) << "seed " << seed;
        all += first;
    }
    // The made songs reach every key these sections write.
    static const char* const kKeys[] = {
        "\"buses\"", "\"pan\": -", "\"master\"", "\"sends\"", "\"level\"", "\"bypassed\": true", "\"params\"",
        "\"fromPort\"", "\"toPort\"", "\"target\": \"cc\"", "\"target\": \"node\"", "\"param\": \"", "\"lane\":",
        "\"target\": \"laneTune\"", "\"target\": \"program\"", "\"wide\": true", "\"collapsed\": true",
        "\"release\": true", "\"hold\"]", "\"linear\"]", "\"s\"]", "\"curve\", ", "\"span\": ", "\"recordings\"",
        "\"picture\": true", "\"youtube\"", "\"youtubeShift\"", "\"duration\"", "\"path\": \"youtube:",
        "\"muted\": true", "\"muted\": false", "\"leader\": \"tab\"", "\"kind\": \"tap\"", "\"kind\": \"anchor\"",
        "\"cue\"", "\"color\": \"#", "\"info\"", "\"subtitle\"", "\"artist\"", "\"composer\"", "\"arranger\"",
        "\"playlists\"", "\"repeat\": true", "\"marker\"", "\"countIn\": true", "\"countInEach\": true",
        "\"practice\": \"wait\"", "\"practice\": \"listen\"", "\"practice\": \"follow\"", "\"untilClean\": true",
        "\"click\": true", "\"click\": false", "\"playlistOn\"", "\"takes\"", "\"layers\"", "\"fade\"",
        "\"style\": {\"page\": \"letter\"", "\"hairpins\": false", "\"repeats\": [", "\"fonts\": {\"",
        "\"custom", "\"customFonts\"", "\"textSizes\"", "\"textFaces\"", "\"bold\"", "\"pedals\": \"none\"",
        "\"tabStaves\": \"alone\"", "\"fingers\": \"music\"", "\"margins\"", "\"playedShortest\": 32",
        "\"playedFill\": \"bar\"", "\"presentations\"", "\"tab\": true", "\"concert\": true", "\"printed\": true",
        "\"systemBreaks\"", "\"pageBreaks\"", "\"theme\"", "\"smart\"", "\"wholeSong\": true", "\"intro\": true",
        "\"ending\": true", "\"drone\": true", "\"feel\"", "\"register\": 4", "\"lowest\"", "\"density\"",
        "\"clefs\"", "\"clef\": \"auto\"", "\"clef\": \"bass8vb\"", "\"staff\": 1", "\"readBars\"", "\"ignoreZones\"",
        "\"box\"", "\"patches\"", "\"sync\""};
    for (const char* key : kKeys) EXPECT_NE(all.find(key), std::string::npos) << key;
}

TEST(SongJsonRows, FreshSongWritesTheAlwaysWrittenSections) {
    TestDocument d;
    std::string text = songJsonText(d.d);
    const char* const kTail =
        "  \"placements\": [],\n"
        "  \"recordings\": [],\n"
        "  \"automation\": [],\n"
        "  \"markers\": [],\n"
        "  \"patches\": [],\n"
        "  \"sync\": {\n"
        "    \"leader\": \"recording\",\n"
        "    \"pins\": []\n"
        "  }\n"
        "}\n";
    EXPECT_NE(text.find(kTail), std::string::npos) << text;
}

// Pieces of a newer build on these sections: members this build does not
// know, and elements that belong to a track of a kind it does not know.
TEST(SongJsonRows, PiecesOfANewerBuildAreWrittenBack) {
    const std::string text = R"({
  "ppq": 960,
  "tracks": [
    {"id": 1, "kind": "strings", "tuning": [64], "voices": [2]},
    {"id": 7, "kind": "theremin", "voices": [8]}
  ],
  "markers": [{"id": 20, "tick": 0, "name": "A", "glow": [1, {"b": 2}]}, {"id": 20, "tick": 5, "name": "B", "lost": 1}],
  "buses": [{"id": 21, "name": "Verb", "glow": true}],
  "presentations": [{"id": 22, "name": "P", "glow": "x"}],
  "smart": [{"id": 23, "track": 1, "wholeSong": true, "glow": null}],
  "playlists": [{"id": 24, "name": "L", "steps": [], "glow": 1.5}],
  "sends": [{"id": 25, "track": 1, "bus": 21, "level": 9, "glow": {}}, {"id": 26, "track": 7, "bus": 21, "level": 9}],
  "patches": [{"track": 7, "nodes": [{"id": 30, "type": "theremin"}]}],
  "inserts": [{"track": 7, "type": "eq"}, {"track": 7, "type": "drive"}],
  "automation": [{"id": 40, "track": 7, "target": "pitch", "clips": [{"id": 41, "length": 9}]}]
})";
    TestDocument d;
    SongJsonReadResult r = readSongJsonText(&d.d, text);
    ASSERT_EQ(r.code, kSongJsonRead);
    EXPECT_EQ(r.dropped, 1u);  // the second marker 20
    std::string out = songJsonText(d.d);
    static const char* const kWritten[] = {
        "{\"id\": 20, \"tick\": 0, \"name\": \"A\", \"glow\": [1, {\"b\": 2}]}",
        "{\"id\": 21, \"name\": \"Verb\", \"volume\": 100, \"glow\": true}",
        "\"tracks\": [],\n      \"glow\": \"x\"\n",
        "\"seed\": 1, \"glow\": null}",
        "\"steps\": [],\n      \"glow\": 1.5\n",
        "{\"id\": 25, \"track\": 1, \"bus\": 21, \"level\": 9, \"glow\": {}},\n    {\"id\": 26, \"track\": 7, \"bus\": 21, \"level\": 9}\n",
        "\"patches\": [\n    {\"track\": 7, \"nodes\": [{\"id\": 30, \"type\": \"theremin\"}]}\n  ]",
        "\"inserts\": [\n    {\"track\": 7, \"type\": \"eq\"},\n    {\"track\": 7, \"type\": \"drive\"}\n  ]",
        "\"automation\": [\n    {\"id\": 40, \"track\": 7, \"target\": \"pitch\", \"clips\": [{\"id\": 41, \"length\": 9}]}\n  ]",
    };
    for (const char* piece : kWritten) EXPECT_NE(out.find(piece), std::string::npos) << piece << "\n" << out;
    EXPECT_EQ(out.find("lost"), std::string::npos);
    // Ids inside kept elements are never given to new rows.
    EXPECT_GT(d->nextId, 41u);

    TestDocument again;
    SongJsonReadResult r2 = readSongJsonText(&again.d, out);
    EXPECT_EQ(r2.dropped, 0u);
    EXPECT_EQ(songJsonText(again.d), out);
}

// A refused element and a stored one of the same id: only the stored
// element's unknown members stay, with its row.
TEST(SongJsonRows, MembersOfARefusedElementStayOff) {
    const std::string base = R"("tracks": [{"id": 1, "kind": "strings", "tuning": [64], "voices": [2]}], )";
    const std::string bus = R"("buses": [{"id": 21, "name": "Verb"}], )";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"markers", R"("markers": [{"id": 20, "tick": -5, "name": "A", "lost": 1}, {"id": 20, "tick": 0, "name": "B", "kept": 2}])"},
        {"buses", R"("buses": [{"id": 20, "name": "A", "volume": 999, "lost": 1}, {"id": 20, "name": "B", "kept": 2}])"},
        {"sends", bus + R"("sends": [{"id": 20, "track": 1, "bus": 21, "level": 0, "lost": 1},
                                     {"id": 20, "track": 1, "bus": 21, "level": 9, "kept": 2}])"},
        {"presentations", R"("presentations": [{"id": 20, "name": "", "lost": 1}, {"id": 20, "name": "P", "kept": 2}])"},
        {"smart", R"("smart": [{"id": 20, "track": 1, "complexity": 0, "lost": 1},
                               {"id": 20, "track": 1, "wholeSong": true, "kept": 2}])"},
        {"playlists", R"("playlists": [{"id": 20, "name": "", "lost": 1}, {"id": 20, "name": "L", "steps": [], "kept": 2}])"},
    };
    for (const auto& [what, section] : cases) {
        SCOPED_TRACE(what);
        TestDocument d;
        SongJsonReadResult r = readSongJsonText(&d.d, "{" + base + section + "}");
        ASSERT_EQ(r.code, kSongJsonRead);
        EXPECT_EQ(r.dropped, 1u);
        std::string out = songJsonText(d.d);
        EXPECT_EQ(out.find("lost"), std::string::npos) << out;
        EXPECT_NE(out.find("\"kept\": 2"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace kv
