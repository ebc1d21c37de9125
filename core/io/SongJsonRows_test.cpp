// Made songs holding every row of the mix, recordings, practice and score
// sections survive a write and a read byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "core/io/SongJsonRowsTesting.h"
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

}  // namespace
}  // namespace kv
