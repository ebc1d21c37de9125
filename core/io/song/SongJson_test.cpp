// The song text: made songs survive a write and a read byte for byte, pieces
// this build does not know are written back where they stood, and the
// frame's results for texts that are no song.
#include <gtest/gtest.h>

#include <string>

#include "core/io/song/SongJson.h"
#include "core/io/song/SongJsonTesting.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

TEST(SongJson, MadeSongsWriteReadAndWriteTheSameText) {
    std::string all;
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        TestDocument made;
        makeSong(&made.d, seed);
        std::string first = songJsonText(made.d);

        TestDocument read;
        SongJsonReadResult r = readSongJsonText(&read.d, first);
        ASSERT_EQ(r.code, kSongJsonRead) << "seed " << seed;
        ASSERT_EQ(r.dropped, 0u) << "seed " << seed << "\n" << first;
        ASSERT_EQ(songJsonText(read.d), first) << "seed " << seed;
        EXPECT_EQ(read.d.kept.entries.count, 0u) << "seed " << seed;
        EXPECT_GT(read.d.nextId, made.d.nextId - 1) << "seed " << seed;
        all += first;
    }
    // The corpus reaches every key the sections write.
    static const char* const kKeys[] = {
        "\"songId\"", "\"cover\"", "\"from\"", "\"ramp\"", "\"pickup\"", "\"minor\"", "\"enabled\": true",
        "\"lanes\"", "\"pads\"", "\"second\"", "\"range\"", "\"hideUnusedRows\": true", "\"collapsed\": true",
        "\"leftHand\"", "\"written\"", "\"synth\"", "\"mix\"", "\"kind\": \"audio\"", "\"kind\": \"chords\"",
        "\"sources\"", "\"take\"", "\"in\": \"song\"", "\"audio\"", "\"mods\"", "\"gain\"", "\"fadeOut\"",
        "\"read\"", "\"part\"", "\"region\"", "\"detune\"", "\"lyric\"", "\"hyphen\"", "\"verses\"", "-\"",
        "\"text\"", "\"nudge\"", "\"fingering\": [", "\"technique\": \"slap\"", "\"technique\": \"pop\"",
        "\"finger\"", "\"pluck\"", "\"hand\"", "\"spell\"", "\"stem\"", "\"beam\"", "\"staff\"", "\"string\"",
        "\"pitch\"", "\"articulations\"", "\"semiHarmonic\"", "\"harmonicFret\"", "\"bend\"", "\"target\": \"cc\"",
        "\"number\"", "\"whammy\"", "\"tremolo\"", "\"trillStep\"", "\"strum\": \"arpeggioUp\"", "\"strumSpan\"",
        "\"rasgueado\"", "\"grace\"", "\"dead\"", "\"legato\"", "\"slide\"", "\"chords\"", "\"frets\"", "\"dx\"",
        "\"slurs\"", "\"kind\": \"dashed\"", "\"placement\": \"below\"", "\"rhythm\"", "\"normal\"",
        "\"muted\": true", "\"span\": 0", "\\\"", "\\\\", "\\n", "\\u0001", "\xF0\x9D\x84\x9E"};
    for (const char* key : kKeys) EXPECT_NE(all.find(key), std::string::npos) << key;
}

TEST(SongJson, FreshSongWritesItsFrame) {
    TestDocument d;
    std::string text = songJsonText(d.d);
    EXPECT_EQ(text.substr(0, text.find("\"placements\": []") + 16),
              "{\n"
              "  \"ppq\": 960,\n"
              "  \"tempo\": [\n"
              "    {\"tick\": 0, \"bpm\": 120}\n"
              "  ],\n"
              "  \"meter\": [\n"
              "    {\"bar\": 0, \"numerator\": 4, \"denominator\": 4}\n"
              "  ],\n"
              "  \"keys\": [],\n"
              "  \"loop\": {\"start\": 0, \"end\": 0, \"enabled\": false},\n"
              "  \"tracks\": [],\n"
              "  \"clips\": [],\n"
              "  \"placements\": []");
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

TEST(SongJson, TextsThatAreNoSongAreDamaged) {
    struct Case {
        const char* text;
        int code;
    } cases[] = {
        {"", kSongJsonDamaged},
        {"{\"ppq\": 960", kSongJsonDamaged},
        {"[1, 2]", kSongJsonDamaged},
        {"\"song\"", kSongJsonDamaged},
        {"{\"ppq\": 480}", kSongJsonDamaged},
        {"{\"ppq\": 960}", kSongJsonRead},
        {"{}", kSongJsonRead},
        {"{\"ppq\": \"480\"}", kSongJsonRead},  // not a number: the default
    };
    for (const Case& c : cases) {
        TestDocument d;
        EXPECT_EQ(readSongJsonText(&d.d, c.text).code, c.code) << c.text;
    }
}

TEST(SongJson, SongIdReadsInEitherCaseAndWritesUpperCase) {
    TestDocument d;
    ASSERT_EQ(readSongJsonText(&d.d, "{\"songId\": \"0a1b2c3d-4e5f-4a6b-8c7d-0e1f2a3b4c5d\"}").code, 0);
    EXPECT_TRUE(d->hasSongId());
    EXPECT_EQ(d->songId[0], 0x0a);
    EXPECT_EQ(d->songId[15], 0x5d);
    EXPECT_NE(songJsonText(d.d).find("\"songId\": \"0A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5D\""), std::string::npos);

    for (const char* bad : {"0a1b2c3d4e5f4a6b8c7d0e1f2a3b4c5d", "0a1b2c3d-4e5f-4a6b-8c7d-0e1f2a3b4c5", "x",
                            "0a1b2c3d-4e5f-4a6b-8c7d-0e1f2a3b4c5g"}) {
        TestDocument other;
        std::string text = std::string("{\"songId\": \"") + bad + "\"}";
        SongJsonReadResult r = readSongJsonText(&other.d, text);
        EXPECT_EQ(r.dropped, 0u);
        EXPECT_FALSE(other->hasSongId()) << bad;
    }
}

// A song holding pieces of a newer build: a top-level member, a track of an
// unknown kind with its clip and placement, and members on known rows.
const char* const kNewerSong = R"({
  "ppq": 960,
  "tracks": [
    {"id": 3, "kind": "strings", "tuning": [64, 59], "voices": [4], "glow": {"a": [1, 2]}},
    {"id": 7, "name": "Theremin", "kind": "theremin", "label": "Theremin of a very long name that goes on and on past sixty-three bytes", "voices": [8, 40]},
    {"id": 5, "kind": "keys", "voices": [6], "lanes": []}
  ],
  "clips": [
    {"id": 10, "track": 3, "length": 960, "notes": [], "shade": 0.5},
    {"id": 11, "track": 7, "length": 960, "notes": [{"start": 0}]}
  ],
  "placements": [
    {"id": 12, "voice": 4, "clip": 10, "start": 0, "span": 0, "tag": "x"},
    {"id": 13, "voice": 8, "clip": 11, "start": 0, "span": 0}
  ],
  "future": {"deep": [true, null]}
}
)";

TEST(SongJson, PiecesOfANewerBuildAreWrittenBackInTheirPlaces) {
    TestDocument d;
    SongJsonReadResult r = readSongJsonText(&d.d, kNewerSong);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.dropped, 0u);
    EXPECT_EQ(d->tracks.count, 2u);
    EXPECT_EQ(d->contents.count, 1u);
    EXPECT_EQ(d->placements.count, 1u);
    // Ids inside kept pieces are never handed out again.
    EXPECT_GT(d->nextId, 40u);
    ASSERT_EQ(d->keptTrackCount(), 1u);
    const KeptJsonEntry* kept = d->keptTrack(0);
    EXPECT_EQ(kept->id, 7u);
    EXPECT_EQ(kept->anchor, 3u);
    EXPECT_LE(kept->labelLength, 63u);
    EXPECT_EQ(std::string(d->kept.text.data + kept->labelOffset, 8), "Theremin");

    std::string text = songJsonText(d.d);
    size_t track3 = text.find("\"id\": 3");
    size_t theremin = text.find(R"({"id": 7, "name": "Theremin", "kind": "theremin")");
    size_t track5 = text.find("\"id\": 5");
    ASSERT_NE(theremin, std::string::npos) << text;
    EXPECT_LT(track3, theremin);
    EXPECT_LT(theremin, track5);
    // Members the readers did not ask for end their row's object.
    EXPECT_NE(text.find("\"voices\": [4],\n      \"glow\": {\"a\": [1, 2]}\n    }"), std::string::npos) << text;
    EXPECT_NE(text.find("\"notes\": [],\n      \"shade\": 0.5\n    }"), std::string::npos) << text;
    EXPECT_NE(text.find("\"lanes\": []"), std::string::npos);
    EXPECT_NE(text.find(R"("muted": false,)"), std::string::npos);
    EXPECT_NE(text.find(R"("span": 0, "tag": "x"})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(    {"id": 11, "track": 7, "length": 960, "notes": [{"start": 0}]})"), std::string::npos);
    EXPECT_NE(text.find(R"(    {"id": 13, "voice": 8, "clip": 11, "start": 0, "span": 0})"), std::string::npos);
    EXPECT_NE(text.find("  \"future\": {\"deep\": [true, null]}\n}\n"), std::string::npos) << text;

    // And the written text is read to the same pieces again.
    TestDocument again;
    ASSERT_EQ(readSongJsonText(&again.d, text).dropped, 0u);
    EXPECT_EQ(songJsonText(again.d), text);
}

TEST(SongJson, MembersOfARefusedElementAreNotKept) {
    TestDocument d;
    SongJsonReadResult r = readSongJsonText(&d.d, R"({"tracks": [{"id": 1, "kind": "audio", "voices": [2]}],
        "clips": [{"id": 20, "track": 9, "length": 960, "name": "Lost", "glow": 1},
                  {"id": 20, "track": 1, "length": 960, "shade": 2}]})");
    EXPECT_EQ(r.dropped, 1u);
    std::string text = songJsonText(d.d);
    EXPECT_EQ(text.find("Lost"), std::string::npos) << text;
    EXPECT_EQ(text.find("glow"), std::string::npos);
    EXPECT_NE(text.find("\"shade\": 2"), std::string::npos);
}

TEST(SongJson, RepeatedMembersAreNotKept) {
    TestDocument d;
    readSongJsonText(&d.d, R"({"songId": "x", "songId": "0A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5D", "glow": 1, "glow": 2,
        "tracks": [{"id": 1, "kind": "audio", "volume": 3, "volume": 4}]})");
    std::string text = songJsonText(d.d);
    EXPECT_FALSE(d->hasSongId());
    EXPECT_EQ(text.find("songId"), std::string::npos) << text;
    EXPECT_NE(text.find("\"glow\": 1"), std::string::npos);
    EXPECT_EQ(text.find("\"glow\": 2"), std::string::npos);
    EXPECT_EQ(text.find("\"volume\": 4"), std::string::npos);

    // A large object too: each name once, the first of it.
    std::string many = "{";
    for (int i = 0; i < 40; ++i) many += "\"k" + std::to_string(i % 30) + "\": " + std::to_string(i) + ", ";
    many += "\"ppq\": 960}";
    TestDocument large;
    readSongJsonText(&large.d, many);
    EXPECT_EQ(large->kept.entries.count, 30u);
    std::string written = songJsonText(large.d);
    EXPECT_NE(written.find("\"k3\": 3,"), std::string::npos);
    EXPECT_EQ(written.find("\"k3\": 33"), std::string::npos);
}

TEST(SongJson, KeptTrackWithoutAnAnchorOpensTheTracks) {
    TestDocument d;
    readSongJsonText(&d.d, R"({"tracks": [{"id": 9, "kind": "lute"}, {"id": 2, "kind": "audio"}]})");
    std::string text = songJsonText(d.d);
    EXPECT_LT(text.find("\"lute\""), text.find("\"id\": 2")) << text;
}

TEST(SongJson, PlainReadKeepsElementsButNoMembers) {
    TestDocument d;
    SongJsonReadOptions plain{2, false, nullptr, nullptr};
    std::string song = kNewerSong;
    ASSERT_EQ(readSongJson(song.data(), song.size(), &d.d, plain, nullptr), 0);
    std::string text = songJsonText(d.d);
    EXPECT_NE(text.find("\"theremin\""), std::string::npos);
    EXPECT_EQ(text.find("glow"), std::string::npos);
    EXPECT_EQ(text.find("future"), std::string::npos);
}

TEST(SongJson, SourcesInTheSongFolderAreWrittenRelative) {
    TestDocument d;
    uint32_t track;
    {
        Track t;
        d->makeAudioTrack(&t, "Room");
        d->put(kRecordTrack, t.id, &t, nullptr, nullptr, UINT32_MAX);
        track = t.id;
    }
    int32_t inside = MediaSources::addNamed(&d->media, "take", "/home/me/songs/media/take.wav");
    int32_t outside = MediaSources::addNamed(&d->media, "other", "/home/me/other.wav");
    MediaSources::addNamed(&d->media, "unused", "/home/me/unused.wav");
    for (int32_t source : {inside, outside}) {
        ClipContent c{};
        c.id = d->takeNextId();
        c.trackId = track;
        c.length = 960;
        c.source = uint32_t(source);
        d->put(kRecordClipContent, c.id, &c, nullptr, nullptr, UINT32_MAX);
    }
    std::string text = songJsonText(d.d, "/home/me/songs//");
    EXPECT_NE(text.find(R"({"id": 1, "name": "take", "path": "media/take.wav", "at": "/home/me/songs/media/take.wav"})"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"({"id": 2, "name": "other", "path": "/home/me/other.wav"})"), std::string::npos);
    EXPECT_EQ(text.find("unused"), std::string::npos);

    TestDocument read;
    ASSERT_EQ(readSongJsonText(&read.d, text).dropped, 0u);
    const MediaSource* s = MediaSources::byId(&read->media, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->path, "media/take.wav");
    EXPECT_STREQ(s->atPath, "/home/me/songs/media/take.wav");
}

}  // namespace
}  // namespace kv
