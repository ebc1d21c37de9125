// What the readers of recordings, sync, markers, info, playlists, takes and
// layers store, repair and refuse, and how media paths are written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/io/song/SongJson.h"
#include "core/io/song/SongJsonRecordings.h"
#include "core/io/song/SongJsonCaseTesting.h"
#include "core/io/song/SongJsonTesting.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

// Tracks 1 (voice 2, clip 5 placed as 6) and 3 (voice 4, clip 7).
const std::string kTracks = R"("tracks": [{"id": 1, "tuning": [64, 59], "voices": [2]}, {"id": 3, "tuning": [40], "voices": [4]}],
    "clips": [{"id": 5, "track": 1, "length": 960}, {"id": 7, "track": 3, "length": 960}],
    "placements": [{"id": 6, "voice": 2, "clip": 5, "start": 0, "span": 0}])";

std::string song(const std::string& members) { return "{\"ppq\": 960, " + kTracks + ", " + members + "}"; }

const MediaSource* sourceOf(const Document& d, uint32_t recording) {
    const RecordingPlacement* p = d.recordingById(recording);
    return p ? MediaSources::byId(&d.media, int32_t(p->source)) : nullptr;
}

std::string steps(uint32_t count) {
    std::string out;
    for (uint32_t i = 0; i < count; ++i)
        out += (i ? ", " : "") + std::string("{\"id\": ") + std::to_string(100 + i) + ", \"start\": 0, \"end\": 960}";
    return out;
}

std::string pairs(uint32_t count) {
    std::string out;
    for (uint32_t i = 0; i < count; ++i) out += (i ? ", [" : "[") + std::to_string(i + 1) + ", 1000]";
    return out;
}

TEST(SongJsonRecordingsRead, RefusalsAndRepairs) {
    const std::vector<SongReadCase> cases = {
        {"recordings: start too far, a taken id, loud volume repaired",
         song(R"("recordings": [{"id": 10, "path": "a.wav", "start": 1000001}, {"id": 11, "path": "a.wav", "volume": 200, "start": -1000000},
                                {"id": 11, "path": "b.wav"}, {"id": 0, "path": "c.wav"}])"),
         3, [](const Document& d) {
             ASSERT_EQ(d.recordings.count, 1u);
             EXPECT_EQ(d.recordings[0].volume, 100);
             EXPECT_EQ(d.recordings[0].start, -1000000.0);
             EXPECT_EQ(d.media.items.count, 1u);
         }},
        {"a second picture right after a picture",
         song(R"("recordings": [{"id": 10, "path": "p.png", "picture": true, "duration": 12.5},
                                {"id": 11, "path": "q.png", "picture": true}, {"id": 12, "path": "a.wav", "muted": true}])"),
         1, [](const Document& d) {
             ASSERT_EQ(d.recordings.count, 2u);
             EXPECT_EQ(d.recordings[1].id, 10u);  // the picture stays last
             EXPECT_EQ(d.recordings[1].flags, kRecordingPicture);
             EXPECT_EQ(d.recordings[0].flags, kRecordingMuted);
             EXPECT_EQ(sourceOf(d, 10)->duration, 12.5);
             EXPECT_TRUE(sourceOf(d, 10)->picture);
         }},
        {"a picture of a video",
         song(R"("recordings": [{"id": 10, "path": "youtube:abc", "picture": true}])"), 1,
         [](const Document& d) { EXPECT_EQ(d.recordings.count, 0u); }},
        {"videos: a bare prefix is a file, a bad id is refused",
         song(R"("recordings": [{"id": 10, "path": "youtube:", "name": "n"}, {"id": 11, "path": "youtube:dQw4w9WgXcQ", "duration": 212},
                                {"id": 12, "path": "youtube:bad id"}, {"id": 13, "path": "youtube:x", "duration": 1000000}])"),
         1, [](const Document& d) {
             EXPECT_STREQ(sourceOf(d, 10)->path, "youtube:");
             EXPECT_STREQ(sourceOf(d, 10)->name, "n");
             EXPECT_STREQ(sourceOf(d, 11)->path, "youtube:dQw4w9WgXcQ");
             EXPECT_EQ(sourceOf(d, 11)->duration, 212.0);
             EXPECT_EQ(sourceOf(d, 13)->duration, 0.0);
         }},
        {"a refused video link keeps the recording",
         song(R"("recordings": [{"id": 10, "path": "a.wav", "at": "/x/a.wav", "youtube": "way-too-long-for-a-link", "youtubeShift": 2},
                                {"id": 11, "path": "b.wav", "youtube": "abc_-9", "youtubeShift": -2.5, "duration": 90}])"),
         1, [](const Document& d) {
             ASSERT_EQ(d.recordings.count, 2u);
             EXPECT_STREQ(sourceOf(d, 10)->atPath, "/x/a.wav");
             EXPECT_EQ(sourceOf(d, 10)->videoId[0], 0);
             EXPECT_STREQ(sourceOf(d, 11)->videoId, "abc_-9");
             EXPECT_EQ(sourceOf(d, 11)->videoShift, -2.5);
         }},
        {"pins: backwards, at a taken tick, of no recording, without seconds",
         song(R"("recordings": [{"id": 10, "path": "a.wav"}], "sync": {"leader": "tab", "pins": [
                    {"id": 20, "recording": 10, "tick": 960, "seconds": 2, "kind": "tap"},
                    {"id": 21, "recording": 10, "tick": 1920, "seconds": 1}, {"id": 22, "recording": 10, "tick": 960, "seconds": 2.5},
                    {"id": 23, "recording": 11, "tick": 0, "seconds": 0}, {"id": 24, "recording": 10, "tick": 0},
                    {"id": 25, "recording": 10, "tick": -1, "seconds": 0}, {"id": 26, "recording": 10, "tick": 3840, "seconds": 8}]})"),
         5, [](const Document& d) {
             EXPECT_EQ(d.syncLeader, kSyncLeaderTab);
             ASSERT_EQ(d.syncPins.count, 2u);
             EXPECT_EQ(d.syncPins[0].kind, kSyncPinTap);
             EXPECT_EQ(d.syncPins[1].kind, kSyncPinAnchor);
         }},
        {"any leader but tab follows the recording", song(R"("sync": {"leader": "Tab"})"), 0,
         [](const Document& d) { EXPECT_EQ(d.syncLeader, kSyncLeaderRecording); }},
        {"markers: a taken tick, short or odd colors, no name",
         song(R"("markers": [{"id": 10, "tick": 0, "name": "Intro", "color": "#FF8800", "cue": "go"},
                             {"id": 11, "tick": 0, "name": "Again"}, {"id": 12, "tick": 10, "name": "x", "color": "#12345"},
                             {"id": 13, "tick": 20, "name": "x", "color": "#-00001"}, {"id": 14, "tick": 30, "name": "x", "color": "12345678"},
                             {"id": 15, "tick": 40, "name": ""}, {"id": 16, "tick": -1, "name": "x"},
                             {"id": 17, "tick": 50, "name": "Zero", "color": "#000000"}, {"id": 18, "tick": 60, "name": "x", "color": "#12345g"}])"),
         7, [](const Document& d) {
             ASSERT_EQ(d.markers.count, 2u);
             EXPECT_EQ(d.markerById(10)->color, 0xFF8800u);
             EXPECT_STREQ(d.markerById(10)->cue, "go");
             EXPECT_EQ(d.markerById(17)->color, 0u);
         }},
        {"marker texts keep 47 bytes",
         song(R"("markers": [{"id": 10, "tick": 0, "name": "0123456789012345678901234567890123456789012345\u00fc"}])"), 0,
         [](const Document& d) { EXPECT_EQ(std::strlen(d.markerById(10)->name), 46u); }},
        {"info with four empty texts", song(R"("info": {"subtitle": "", "artist": ""})"), 0,
         [](const Document& d) { EXPECT_EQ(d.songInfos.count, 0u); }},
        {"info texts keep 63 bytes",
         song(R"("info": {"composer": "0123456789012345678901234567890123456789012345678901234567890123456789"})"), 0,
         [](const Document& d) { EXPECT_EQ(std::strlen(d.songInfo()->composer), 63u); }},
        {"seventy steps keep sixty-four",
         song("\"playlists\": [{\"id\": 10, \"name\": \"Long\", \"steps\": [" + steps(70) + "]}], \"playlistOn\": 10"), 6,
         [](const Document& d) {
             PlaylistStep s[64];
             ASSERT_EQ(d.playlistStepsOf(10, s, 64), 64u);
             EXPECT_EQ(s[0].order, 16u);
             EXPECT_EQ(s[63].order, 1024u);
             EXPECT_EQ(d.playlistOn, 10u);
         }},
        {"steps: slow, too many repeats, a bad marker, two clicks or practices; the playlist stays",
         song(R"("playlists": [{"id": 10, "name": "P", "repeat": true, "steps": [
                    {"id": 20, "start": 0, "end": 960, "speed": 249}, {"id": 21, "start": 0, "end": 960, "repeats": 100},
                    {"id": 22, "start": 0, "end": 960, "marker": -1}, {"id": 23, "start": 960, "end": 960},
                    {"id": 24, "start": 0, "end": 960, "practice": "Wait"}]}], "playlistOn": 11)"),
         4, [](const Document& d) {
             ASSERT_TRUE(d.playlistById(10));
             EXPECT_EQ(d.playlistById(10)->flags, kPlaylistRepeat);
             ASSERT_EQ(d.playlistSteps.count, 1u);
             EXPECT_EQ(d.playlistSteps[0].flags, 0);
             EXPECT_EQ(d.playlistSteps[0].order, 32u);  // the refused step before it counted
             EXPECT_EQ(d.playlistOn, 0u);
         }},
        {"step flags and muted tracks",
         song(R"("playlists": [{"id": 10, "name": "P", "steps": [{"id": 20, "start": 0, "end": 960, "countIn": true, "countInEach": true,
                    "practice": "follow", "untilClean": true, "click": false, "muted": [3, 0, "x", 2.9, 5, 6, 7], "marker": 4}]},
                  {"id": 11, "name": ""}, {"id": 10, "name": "again"}])"),
         2, [](const Document& d) {
             ASSERT_EQ(d.playlistSteps.count, 1u);
             const PlaylistStep& s = d.playlistSteps[0];
             EXPECT_EQ(s.flags, kStepCountIn | kStepCountInEach | kStepFollow | kStepUntilClean | kStepClickOff);
             EXPECT_EQ(s.muted[0], 3u);
             EXPECT_EQ(s.muted[1], 2u);
             EXPECT_EQ(s.muted[3], 6u);
             EXPECT_EQ(s.marker, 4u);
         }},
        {"takes: of another track's clip, numbered 0, of no placement",
         song(R"("takes": [{"id": 10, "instance": 6, "content": 5, "number": 2}, {"id": 11, "instance": 6, "content": 7, "number": 1},
                           {"id": 12, "instance": 6, "content": 5, "number": 0}, {"id": 13, "instance": 9, "content": 5, "number": 1}])"),
         3, [](const Document& d) {
             ASSERT_EQ(d.takes.count, 1u);
             EXPECT_EQ(d.takes[0].number, 2u);
         }},
        {"layers: 33 pairs, a bad pair, a track twice, no order; an empty list is fine",
         song("\"layers\": [{\"id\": 10, \"name\": \"Big\", \"order\": 1, \"tracks\": [" + pairs(33) + "]}, " +
              "{\"id\": 11, \"name\": \"Full\", \"order\": 2, \"fade\": 60000, \"tracks\": [" + pairs(32) + "]}, " +
              R"({"id": 12, "name": "Bad", "order": 3, "tracks": [[1, 2001]]}, {"id": 13, "name": "Twice", "order": 4, "tracks": [[1, 0], [1, 5]]},
                 {"id": 14, "name": "None", "tracks": []}, {"id": 15, "name": "Empty", "order": 65535, "tracks": []},
                 {"id": 16, "name": "NoList", "order": 5}, {"id": 17, "name": "Slow", "order": 6, "fade": 60001, "tracks": []}])"),
         6, [](const Document& d) {
             ASSERT_EQ(d.layers.count, 2u);
             EXPECT_EQ(d.layerById(11)->count, 32u);
             EXPECT_EQ(d.layerById(11)->fade, 60000u);
             EXPECT_EQ(d.layerById(15)->count, 0u);
         }},
    };
    runSongReadCases(cases);
}

TEST(SongJsonRecordingsRead, WrittenForms) {
    TestDocument d;
    std::string text = song(R"("recordings": [{"id": 10, "path": "youtube:abc", "duration": 5, "volume": 7}],
        "markers": [{"id": 11, "tick": 5, "name": "B", "color": "#000000"}, {"id": 12, "tick": 0, "name": "A", "color": "#aBcDeF"}],
        "info": {"artist": "Me"}, "sync": {"pins": [{"id": 13, "recording": 10, "tick": 0, "seconds": 0.5}]})");
    ASSERT_EQ(readSongJsonText(&d.d, text).dropped, 0u);
    std::string out = songJsonText(d.d);
    EXPECT_NE(out.find("\"recordings\": [\n    {\n      \"id\": 10,\n      \"name\": \"\",\n      \"path\": \"youtube:abc\",\n"
                       "      \"duration\": 5,\n      \"start\": 0,\n      \"volume\": 7,\n      \"muted\": false\n    }\n  ]"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\"markers\": [\n    {\"id\": 12, \"tick\": 0, \"name\": \"A\", \"color\": \"#abcdef\"},\n"
                       "    {\"id\": 11, \"tick\": 5, \"name\": \"B\"}\n  ]"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\"info\": {\"artist\": \"Me\"}"), std::string::npos);
    EXPECT_NE(out.find("\"pins\": [\n      {\"id\": 13, \"recording\": 10, \"tick\": 0, \"seconds\": 0.5, \"kind\": \"anchor\"}\n"),
              std::string::npos)
        << out;

    TestDocument empty;
    ASSERT_EQ(readSongJsonText(&empty.d, song(R"("info": {})")).dropped, 0u);
    EXPECT_EQ(songJsonText(empty.d).find("\"info\""), std::string::npos);
}

TEST(SongJsonRecordingsRead, PathsInsideTheBaseFolderAreWrittenBelowIt) {
    TestDocument d;
    int32_t inside = MediaSources::addNamed(&d->media, "in", "/songs/mine/audio/take.wav");
    int32_t outside = MediaSources::addNamed(&d->media, "out", "/elsewhere/take.wav");
    RecordingPlacement a{10, uint32_t(inside), 0.0, 100, 0, {}};
    RecordingPlacement b{11, uint32_t(outside), 0.0, 100, 0, {}};
    putRow(&d.d, kRecordRecordingPlacement, a);
    putRow(&d.d, kRecordRecordingPlacement, b);
    std::string out = songJsonText(d.d, "/songs/mine/");
    EXPECT_NE(out.find("\"path\": \"audio/take.wav\",\n      \"at\": \"/songs/mine/audio/take.wav\","), std::string::npos)
        << out;
    EXPECT_NE(out.find("\"path\": \"/elsewhere/take.wav\",\n      \"start\""), std::string::npos) << out;
}

TEST(SongJsonRecordingsRead, TakeEntryNames) {
    char name[64];
    EXPECT_EQ(takeEntryName("0123ABCD-0000-4000-8000-00000000FFFF", name, sizeof name), 46u);
    EXPECT_STREQ(name, "takes/0123ABCD-0000-4000-8000-00000000FFFF.wav");
    char small[8];
    EXPECT_EQ(takeEntryName("abc", small, sizeof small), 13u);
    EXPECT_STREQ(small, "takes/a");
}

}  // namespace
}  // namespace kv
