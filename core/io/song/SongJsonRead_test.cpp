// What the song text reader keeps, repairs and refuses: one case a row, each
// with the number of refusals it must count and what the song then holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/io/song/SongJson.h"
#include "core/io/song/SongJsonTesting.h"
#include "core/model/DocumentTesting.h"
#include "core/model/DrumPieces.h"
#include "core/model/MediaSources.h"

namespace kv {
namespace {

// Tracks 1 strings (voice 2), 3 drums (voice 4), 5 keys 40..80 (voice 6), 8 audio (voice 9).
const std::string kTracks =
    R"({"id": 1, "kind": "strings", "tuning": [64, 59, 55, 50, 45, 40], "voices": [2]},
       {"id": 3, "kind": "drums", "voices": [4]},
       {"id": 5, "kind": "keys", "range": [40, 80], "voices": [6]},
       {"id": 8, "kind": "audio", "voices": [9]})";

std::string song(const std::string& members) { return "{\"ppq\": 960, " + members + "}"; }

std::string withTracks(const std::string& more) { return song("\"tracks\": [" + kTracks + more + "]"); }

// A song whose clip 20 on track 1 (strings) holds the given members.
std::string clip20(const std::string& members, const std::string& rest = "") {
    return song("\"tracks\": [" + kTracks + "], \"clips\": [{\"id\": 20, \"track\": 1, \"length\": 3840, " + members +
                "}]" + rest);
}

EntitySnapshot noteAt(const Document& d, uint32_t clip, uint32_t i) {
    EntitySnapshot s;
    s.clear();
    const StoredClip* c = d.clipById(clip);
    if (c && i < c->notes.count) d.entities.get(c->notes[i], &s);
    return s;
}

uint32_t noteCount(const Document& d, uint32_t clip) {
    const StoredClip* c = d.clipById(clip);
    return c ? c->notes.count : 0;
}

struct Case {
    const char* what;
    std::string text;
    uint32_t dropped;
    std::function<void(const Document&)> check;
};

TEST(SongJsonRead, RefusalsAndRepairs) {
    using AB = ArticulationBit;
    const std::vector<Case> cases = {
        {"tempo at 2000 bpm", song(R"("tempo": [{"tick": 0, "bpm": 2000}])"), 0,
         [](const Document& d) { EXPECT_EQ(d.tempo.points[0].bpm, 2000.0); }},
        {"tempo out of range or past 32 bits",
         song(R"("tempo": [{"tick": 5, "bpm": 2000.5}, {"tick": 6, "bpm": 0.99}, {"tick": -1, "bpm": 90},
                           {"tick": 4294967296, "bpm": 90}, {"tick": 7, "bpm": 1e999}, {"tick": 4294967295, "bpm": 90}])"),
         5, [](const Document& d) { EXPECT_EQ(d.tempo.points.count, 2u); }},
        {"later meter of a bar replaces",
         song(R"("meter": [{"bar": 4, "numerator": 3, "denominator": 4}, {"bar": 4, "numerator": 5, "denominator": 8}])"),
         0, [](const Document& d) { EXPECT_EQ(d.meters.meterAt(4).numerator, 5); }},
        {"bad meters", song(R"("meter": [{"bar": 100001, "numerator": 3, "denominator": 4},
                                          {"bar": 2, "numerator": 100, "denominator": 4},
                                          {"bar": 2, "numerator": 3, "denominator": 6}])"),
         3, [](const Document& d) { EXPECT_EQ(d.meters.meters.count, 1u); }},
        {"pickup only at bar 0",
         song(R"("meter": [{"bar": 3, "numerator": 3, "denominator": 4, "pickup": true},
                          {"bar": 0, "numerator": 1, "denominator": 4, "pickup": true}])"),
         0, [](const Document& d) {
             EXPECT_FALSE(d.meters.atBar(3)->pickup);
             EXPECT_TRUE(d.meters.atBar(0)->pickup);
         }},
        {"first key of a bar wins",
         song(R"("keys": [{"bar": 4, "fifths": 2}, {"bar": 4, "fifths": -3, "minor": true}, {"bar": 1, "fifths": 8}])"),
         2, [](const Document& d) { EXPECT_EQ(d.keyAtBar(4)->fifths, 2); }},
        {"empty loop costs nothing", song(R"("loop": {"start": 0, "end": 0, "enabled": false})"), 0,
         [](const Document& d) { EXPECT_EQ(d.loopEnd, 0); }},
        {"backward loop", song(R"("loop": {"start": 10, "end": 5, "enabled": true})"), 1,
         [](const Document& d) { EXPECT_EQ(d.loopEnd, 0); }},
        {"tuning of six strings", withTracks(""), 0,
         [](const Document& d) { EXPECT_EQ(d.trackById(1)->count, 6); }},
        {"tunings that refuse the track",
         withTracks(R"(, {"id": 11, "tuning": [40, 45, 50, 55, 59, 64, 40, 45, 50, 55, 59, 64, 40, 45, 50, 55, 59]},
                      {"id": 12, "tuning": [40, -1]}, {"id": 13, "tuning": [128]}, {"id": 14, "tuning": ["E"]},
                      {"id": 15}, {"id": 16, "tuning": []})"),
         6, [](const Document& d) { EXPECT_EQ(d.tracks.count, 4u); }},
        {"capo and frets repaired",
         withTracks(R"(, {"id": 11, "tuning": [40], "capo": 25, "maxFret": 0}, {"id": 12, "tuning": [40.9], "maxFret": 37})"),
         0, [](const Document& d) {
             EXPECT_EQ(d.trackById(11)->capo, 0);
             EXPECT_EQ(d.trackById(11)->maxFret, 24);
             EXPECT_EQ(d.trackById(12)->maxFret, 24);
             EXPECT_EQ(d.trackById(12)->tuning[0], 40);
         }},
        {"drum lanes: a piece twice",
         withTracks(R"(, {"id": 11, "kind": "drums", "lanes": [{"element": "kick", "name": "Kick drum long"},
                                                             {"element": "kick"}, {"element": "nope"},
                                                             {"element": "note-60"}]})"),
         2, [](const Document& d) {
             const Track* t = d.trackById(11);
             EXPECT_EQ(t->count, 2);
             EXPECT_STREQ(t->laneName[0], "Kick drum l");
             EXPECT_EQ(t->laneElement[1], 128 + 60);
         }},
        {"seventeen lanes keep sixteen",
         withTracks(R"(, {"id": 11, "kind": "drums", "lanes": [{"element": "crash"}, {"element": "ride"},
             {"element": "hihat"}, {"element": "snare"}, {"element": "tom-high"}, {"element": "tom-mid"},
             {"element": "floor-tom"}, {"element": "kick"}, {"element": "hihat-foot"}, {"element": "china"},
             {"element": "splash"}, {"element": "crash-2"}, {"element": "ride-2"}, {"element": "tom-very-high"},
             {"element": "floor-tom-low"}, {"element": "tom-low-mid"}, {"element": "clap"}]})"),
         1, [](const Document& d) { EXPECT_EQ(d.trackById(11)->count, 16); }},
        {"drums without lanes keep the maker's", withTracks(""), 0,
         [](const Document& d) { EXPECT_EQ(d.trackById(3)->count, drumKitTemplate(0).count); }},
        {"pads", withTracks(R"(, {"id": 11, "kind": "drums", "pads": [{"digit": 3, "second": true, "element": "ride",
             "technique": 3}, {"digit": 10, "element": "kick"}, {"digit": 1, "element": "kick", "technique": 1}]})"),
         2, [](const Document& d) {
             const Track* t = d.trackById(11);
             EXPECT_EQ(uint32_t(t->padMask), 1u << 13);
             EXPECT_EQ(t->padTechnique[13], 3);
         }},
        {"lane mix repaired",
         withTracks(R"(, {"id": 11, "kind": "drums", "lanes": [{"element": "kick"}],
                      "mix": [{"volume": 300, "pan": -65, "tune": 13, "decay": -1, "solo": true}, {"volume": 5}]})"),
         0, [](const Document& d) {
             const LaneMix& m = d.trackById(11)->mix[0];
             EXPECT_EQ(m.volume, 100);
             EXPECT_EQ(m.pan, 0);
             EXPECT_EQ(m.tune, 0);
             EXPECT_EQ(m.decay, 64);
             EXPECT_EQ(m.flags, kLaneSolo);
             EXPECT_EQ(d.trackById(11)->mix[1].volume, 0);
         }},
        {"keys ranges",
         withTracks(R"(, {"id": 11, "kind": "keys", "range": [96, 36]}, {"id": 12, "kind": "keys", "range": [50]},
                      {"id": 13, "kind": "keys", "range": [20, 128]}, {"id": 14, "kind": "keys", "leftHand": 16})"),
         2, [](const Document& d) {
             for (uint32_t id : {11u, 12u, 13u}) {
                 EXPECT_EQ(d.trackById(id)->rangeLow, 36);
                 EXPECT_EQ(d.trackById(id)->rangeHigh, 96);
             }
             EXPECT_EQ(d.trackById(14)->leftHand, 0);
         }},
        {"written transposition",
         withTracks(R"(, {"id": 11, "kind": "drums", "written": 5}, {"id": 12, "tuning": [40], "written": -32},
                      {"id": 13, "tuning": [40], "written": -31}, {"id": 14, "kind": "audio", "written": 3})"),
         1, [](const Document& d) {
             EXPECT_EQ(d.trackById(11)->written, 0);
             EXPECT_EQ(d.trackById(12)->written, 0);
             EXPECT_EQ(d.trackById(13)->written, -31);
             EXPECT_EQ(d.trackById(14)->written, 0);
         }},
        {"synth flag",
         withTracks(R"(, {"id": 11, "kind": "chords", "synth": true}, {"id": 12, "kind": "drums", "synth": true})"), 0,
         [](const Document& d) {
             EXPECT_TRUE(d.trackById(11)->flags & kTrackSynth);
             EXPECT_FALSE(d.trackById(12)->flags & kTrackSynth);
         }},
        {"common values repaired",
         withTracks(R"(, {"id": 11, "kind": "audio", "program": 128, "volume": -1, "pan": 64},
                      {"id": 12, "kind": "keys"})"),
         0, [](const Document& d) {
             const Track* t = d.trackById(11);
             EXPECT_EQ(t->program, 0);
             EXPECT_EQ(t->volume, 100);
             EXPECT_EQ(t->pan, 0);
             EXPECT_TRUE(d.trackById(12)->flags & kTrackSoundFont);
             EXPECT_FALSE(t->flags & kTrackSoundFont);
         }},
        {"track ids", withTracks(R"(, {"id": 1, "kind": "audio"}, {"id": 0, "kind": "audio"},
                                    {"id": 2147483648, "kind": "audio"}, {"id": 2147483647, "kind": "audio"})"),
         3, [](const Document& d) {
             EXPECT_EQ(d.tracks.count, 5u);
             EXPECT_EQ(d.nextId, 2147483648u);
         }},
        {"voices", withTracks(R"(, {"id": 11, "kind": "audio", "voices": [12, 12, 2, "13", 0, 13.7]})"), 4,
         [](const Document& d) {
             EXPECT_EQ(d.voiceById(12)->trackId, 11u);
             EXPECT_EQ(d.voiceById(13)->trackId, 11u);
         }},
        {"clip lengths",
         song("\"tracks\": [" + kTracks + R"(], "clips": [{"id": 20, "track": 1, "length": 0, "notes": [{"start": 0}]},
             {"id": 21, "track": 1, "length": 1099511627777}, {"id": 22, "track": 1, "length": 1099511627776},
             {"id": 22, "track": 1, "length": 5}, {"id": 23, "track": 99, "length": 5}],
             "placements": [{"id": 30, "voice": 2, "clip": 20, "start": 0}])"),
         5, [](const Document& d) {
             EXPECT_EQ(d.contents.count, 1u);
             EXPECT_EQ(d.placements.count, 0u);
         }},
        {"audio on a strings track",
         song("\"sources\": [{\"id\": 4, \"path\": \"a.wav\"}], \"tracks\": [" + kTracks +
              R"(], "clips": [{"id": 20, "track": 1, "length": 5, "audio": {"source": 4}},
                             {"id": 21, "track": 8, "length": 5, "audio": {"source": 5}},
                             {"id": 22, "track": 8, "length": 5, "audio": {"source": 4, "offset": 1000001}},
                             {"id": 23, "track": 8, "length": 5, "audio": {"source": 4, "offset": 2.5}}])"),
         3, [](const Document& d) {
             ASSERT_NE(d.clipById(23), nullptr);
             EXPECT_EQ(d.clipById(23)->source, 1u);
             EXPECT_EQ(d.clipById(23)->offset, 2.5);
         }},
        {"sources", song(R"("sources": [{"id": 0}, {"id": 3, "name": "a", "take": "0a1b2c3d-4e5f-4a6b-8c7d-0e1f2a3b4c5d",
             "in": "song", "at": "/x/a.wav"}, {"id": 3, "take": "nope", "in": "song"}])"),
         1, [](const Document& d) {
             const MediaSource* s = MediaSources::byId(&d.media, 1);
             EXPECT_STREQ(s->take, "0A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5D");
             EXPECT_TRUE(s->keptInSong);
             EXPECT_STREQ(s->atPath, "/x/a.wav");
             EXPECT_FALSE(MediaSources::byId(&d.media, 2)->keptInSong);
         }},
        {"mods longer than the clip",
         song("\"tracks\": [" + kTracks + R"(], "clips": [{"id": 20, "track": 1, "length": 1000,
              "mods": {"fadeIn": 600, "fadeOut": 600}}, {"id": 21, "track": 1, "length": 1000,
              "mods": {"gain": -601}}, {"id": 22, "track": 1, "length": 1000, "mods": {"gain": 120, "fadeOut": 1000}}])"),
         2, [](const Document& d) {
             EXPECT_EQ(d.clipById(20)->mods.fadeIn, 0);
             EXPECT_EQ(d.clipById(22)->mods.gain, 120);
         }},
        {"read parts",
         song("\"tracks\": [" + kTracks + R"(], "clips": [{"id": 20, "track": 1, "length": 10,
              "read": {"sheet": 3, "voice": 4}}, {"id": 21, "track": 1, "length": 10,
              "read": {"sheet": 3, "region": [0.1, 0.2, 0.5, "x"]}}, {"id": 22, "track": 1, "length": 10,
              "read": {"sheet": 3, "page": 2, "region": [0.1, 0.2, 0.5, 0.6]}},
              {"id": 23, "track": 1, "length": 10, "read": {"sheet": 3, "region": [0, 0, 1e300, 1]}}])"),
         3, [](const Document& d) {
             EXPECT_EQ(d.clipById(20)->read.sheet, 0u);
             EXPECT_EQ(d.clipById(22)->read.reads, 1u);
             EXPECT_EQ(d.clipById(22)->read.region[3], 0.6f);
         }},
        {"placements",
         song("\"tracks\": [" + kTracks + R"(], "clips": [{"id": 20, "track": 1, "length": 10}],
              "placements": [{"id": 30, "voice": 4, "clip": 20, "start": 0}, {"id": 31, "voice": 2, "clip": 20},
                             {"id": 32, "voice": 2, "clip": 20, "start": 0, "span": -1},
                             {"id": 33, "voice": 2, "clip": 20, "start": 5, "muted": true},
                             {"id": 33, "voice": 2, "clip": 20, "start": 6}])"),
         4, [](const Document& d) {
             ASSERT_EQ(d.placements.count, 1u);
             EXPECT_EQ(d.placements[0].flags, kPlacementMuted);
             EXPECT_EQ(d.placements[0].span, 0);
         }},
        {"velocity refuses the note and the slur that names it",
         clip20(R"("notes": [{"start": 0, "length": 10, "string": 0, "fret": 3},
                             {"start": 10, "length": 10, "velocity": 0, "string": 0, "fret": 3},
                             {"start": 20, "length": 10, "velocity": 128, "string": 0, "fret": 3},
                             {"start": 30, "length": 10, "string": 1, "fret": 3}],
                   "slurs": [{"id": 40, "from": 0, "to": 1}, {"id": 41, "from": 0, "to": 3}, {"id": 42, "from": 0, "to": 4}])"),
         4, [](const Document& d) {
             EXPECT_EQ(noteCount(d, 20), 2u);
             EXPECT_EQ(d.slurs.count, 1u);
             EXPECT_NE(d.slurById(41), nullptr);
         }},
        {"fret wins over pitch; a keys note takes a pitch",
         song("\"tracks\": [" + kTracks + R"(], "clips": [{"id": 20, "track": 1, "length": 100, "notes": [
              {"start": 0, "length": 1, "string": 1, "fret": 2, "pitch": 90}, {"start": 1, "length": 1, "pitch": 60}]},
              {"id": 21, "track": 5, "length": 100, "notes": [{"start": 0, "length": 1, "pitch": 60},
              {"start": 0, "length": 1, "string": 0, "fret": 1}, {"start": 0, "length": 1, "pitch": 128}]}])"),
         3, [](const Document& d) {
             EXPECT_EQ(noteCount(d, 20), 1u);
             EXPECT_EQ(noteAt(d, 20, 0).noteCore.pitch, 61);
             EXPECT_EQ(noteAt(d, 21, 0).noteCore.pitch, 60);
         }},
        {"texts", clip20(R"("notes": [{"start": 0, "length": 1, "lyric": "", "string": 0, "fret": 0},
             {"start": 1, "length": 1, "lyric": "12345678901234567890123", "string": 0, "fret": 0},
             {"start": 2, "length": 1, "verses": ["a-", "", "c"], "string": 0, "fret": 0},
             {"start": 3, "length": 1, "verses": ["a", "b", "c", "d", "e"], "string": 0, "fret": 0},
             {"start": 4, "length": 1, "verses": [], "text": "ok", "technique": "pop", "string": 0, "fret": 0},
             {"start": 5, "length": 1, "technique": 1, "string": 0, "fret": 0},
             {"start": 6, "length": 1, "technique": "tap", "hyphen": true, "lyric": "la", "string": 0, "fret": 0}])"),
         4, [](const Document& d) {
             ASSERT_EQ(noteCount(d, 20), 3u);
             EntitySnapshot v = noteAt(d, 20, 0);
             ASSERT_TRUE(v.has(ComponentBit::kVerses));
             EXPECT_STREQ(v.verses.text[0], "a");
             EXPECT_EQ(v.verses.hyphen[0], 1);
             EXPECT_STREQ(v.verses.text[2], "c");
             EntitySnapshot t = noteAt(d, 20, 1);
             EXPECT_FALSE(t.has(ComponentBit::kVerses));
             EXPECT_EQ(t.techniqueChoice.technique, 2);
             EntitySnapshot l = noteAt(d, 20, 2);
             EXPECT_FALSE(l.has(ComponentBit::kTechniqueChoice));
             EXPECT_EQ(l.lyric.hyphen, 1);
         }},
        {"marks that refuse the note",
         clip20(R"("notes": [{"start": 0, "length": 1, "finger": 6, "string": 0, "fret": 0},
             {"start": 1, "length": 1, "stem": 3, "string": 0, "fret": 0},
             {"start": 2, "length": 1, "nudge": {"words": [1]}, "string": 0, "fret": 0},
             {"start": 3, "length": 1, "nudge": {"words": [1, 128]}, "string": 0, "fret": 0},
             {"start": 4, "length": 1, "detune": 101, "string": 0, "fret": 0},
             {"start": 5, "length": 1, "string": 16, "fret": 0},
             {"start": 6, "length": 1, "string": 0, "fret": 100},
             {"start": -1, "length": 1, "string": 0, "fret": 0},
             {"start": 8, "length": 0, "string": 0, "fret": 0},
             {"start": 9, "length": 1, "finger": 0, "nudge": {"words": [0, 0]}, "spell": -1, "string": 0, "fret": 0}])"),
         9, [](const Document& d) {
             ASSERT_EQ(noteCount(d, 20), 1u);
             EntitySnapshot s = noteAt(d, 20, 0);
             EXPECT_FALSE(s.has(ComponentBit::kFingering));
             EXPECT_FALSE(s.has(ComponentBit::kNudge));
             EXPECT_EQ(s.noteHints.spell, -1);
         }},
        {"harmonic frets and legato slides",
         clip20(R"("notes": [{"start": 0, "length": 1, "string": 2, "fret": 0, "articulations": ["artificialHarmonic", "x", 3],
             "harmonicFret": 12}, {"start": 1, "length": 1, "string": 2, "fret": 0,
             "articulations": ["tappedHarmonic", "legatoSlide"], "harmonicFret": 7},
             {"start": 2, "length": 1, "string": 3, "fret": 0, "articulations": ["legatoSlide", "slideOut"]}])"),
         0, [](const Document& d) {
             EntitySnapshot a = noteAt(d, 20, 0), b = noteAt(d, 20, 1), c = noteAt(d, 20, 2);
             EXPECT_EQ(a.articulations.bits, AB::kArtificialHarmonic | AB::kSlideToNext);
             EXPECT_EQ(b.articulations.bits, AB::kTappedHarmonic | 7u << AB::kHarmonicFretShift);
             EXPECT_EQ(c.articulations.bits, AB::kSlideIn | AB::kSlideOut);
         }},
        {"bend points", clip20(R"("notes": [{"start": 0, "length": 1, "string": 0, "fret": 0,
             "bend": [[0, 0], [500, 200], [400, 100], [600, 2401], [600], 7]},
             {"start": 1, "length": 1, "string": 0, "fret": 0, "bend": [[1, 1], [2, 2], [3, 3], [4, 4], [5, 5],
              [6, 6], [7, 7], [8.9, 8], [9, 9]]}])"),
         0, [](const Document& d) {
             EntitySnapshot a = noteAt(d, 20, 0), b = noteAt(d, 20, 1);
             EXPECT_EQ(a.bend.count, 2);
             EXPECT_EQ(a.bend.points[1].cents, 200);
             EXPECT_EQ(b.bend.count, 8);
             EXPECT_EQ(b.bend.points[7].position, 8);
         }},
        {"mods", clip20(R"("notes": [{"start": 0, "length": 1, "string": 0, "fret": 0, "mods": [
             {"target": "pitch", "whammy": true, "points": [[0, 0], [500, -100]]},
             {"target": "cc", "number": 128, "points": [[0, 1]]},
             {"target": "cc", "number": 7, "points": [[0, 1], [10]]},
             {"target": "level", "points": [[0, 401]]},
             {"target": "sound", "points": [[0, 1]]},
             {"target": "pressure", "points": []},
             {"target": "pressure", "points": [[0, 3]]},
             {"target": "level", "points": [[0, 3]]}]}])"),
         5, [](const Document& d) {
             EntitySnapshot s = noteAt(d, 20, 0);
             ASSERT_EQ(s.mods.count, 3);
             EXPECT_EQ(s.mods.curves[0].flags, ModFlag::kWhammy);
             EXPECT_EQ(s.mods.curves[1].number, 7);
             EXPECT_EQ(s.mods.curves[1].pointCount, 1);
             EXPECT_EQ(s.mods.curves[2].target, ModTarget::kPressure);
         }},
        {"ornaments", clip20(R"("notes": [{"start": 0, "length": 1, "string": 0, "fret": 0, "tremolo": 16,
             "strum": "down", "strumSpan": 120, "rasgueado": "pmp_2"},
             {"start": 1, "length": 1, "string": 0, "fret": 0, "tremolo": 65},
             {"start": 2, "length": 1, "string": 0, "fret": 0, "strum": "sideways", "strumSpan": 10},
             {"start": 3, "length": 1, "string": 0, "fret": 0, "tremolo": 12},
             {"start": 4, "length": 1, "string": 0, "fret": 0, "trill": 16, "trillStep": 0}])"),
         4, [](const Document& d) {
             ASSERT_EQ(noteCount(d, 20), 5u);
             EntitySnapshot s = noteAt(d, 20, 0);
             EXPECT_EQ(s.ornament.strum, 1);
             EXPECT_EQ(s.ornament.rasgueado, 6);
             for (uint32_t i = 1; i < 5; ++i) EXPECT_FALSE(noteAt(d, 20, i).has(ComponentBit::kOrnament)) << i;
         }},
        {"graces in offset order",
         clip20(R"("notes": [{"start": 0, "length": 1, "string": 0, "fret": 0, "velocity": 90, "grace": [
             {"offset": -240, "length": 60, "string": 1, "fret": 1, "dead": true},
             {"offset": -480, "length": 60, "string": 1, "fret": 2},
             {"offset": -240, "length": 60, "string": 1, "fret": 3, "velocity": 0},
             {"offset": -240, "length": 0, "string": 1, "fret": 3},
             {"offset": 0, "length": 10, "string": 1, "fret": 25},
             {"offset": 0, "length": 10, "pitch": 40}]}])"),
         3, [](const Document& d) {
             EntitySnapshot s = noteAt(d, 20, 0);
             ASSERT_EQ(s.graces.count, 3);
             EXPECT_EQ(s.graces.notes[0].fret, 2);
             EXPECT_EQ(s.graces.notes[1].fret, 1);
             EXPECT_EQ(s.graces.notes[1].flags, GraceFlag::kDead);
             EXPECT_EQ(s.graces.notes[1].velocity, 90);
             EXPECT_EQ(s.graces.notes[2].fret, 3);
             EXPECT_EQ(s.graces.notes[2].velocity, 0);
         }},
        {"a ninth grace",
         clip20(R"("notes": [{"start": 0, "length": 1, "string": 0, "fret": 0, "grace": [
             {"length": 1, "string": 1, "fret": 1}, {"length": 1, "string": 1, "fret": 1}, {"length": 1, "string": 1, "fret": 1},
             {"length": 1, "string": 1, "fret": 1}, {"length": 1, "string": 1, "fret": 1}, {"length": 1, "string": 1, "fret": 1},
             {"length": 1, "string": 1, "fret": 1}, {"length": 1, "string": 1, "fret": 1}, {"length": 1, "string": 1, "fret": 1},
             {"length": 1, "string": 1, "fret": 1}]}])"),
         1, [](const Document& d) { EXPECT_EQ(noteAt(d, 20, 0).graces.count, 8); }},
        {"chords", clip20(R"("chords": [{"start": 0, "name": "Cmaj7/G with a name too long", "dx": -127, "fret": 3,
             "frets": [0, -1, 2, 3, 1.5, 0]}, {"start": -1, "name": "C"}, {"start": 5, "dx": 128},
             {"start": 6, "fret": 0, "frets": [1]}, {"start": 7, "frets": [1, 100]}, {"start": 8, "frets": [1, 1, 1, 1, 1, 1, 1]}])"),
         5, [](const Document& d) {
             const StoredClip* c = d.clipById(20);
             ASSERT_EQ(c->chords.count, 1u);
             EntitySnapshot s;
             d.entities.get(c->chords[0], &s);
             EXPECT_STREQ(s.chord.name, "Cmaj7/G with a name too");
             EXPECT_EQ(s.chord.frets[1], 255);
             EXPECT_EQ(s.chord.frets[4], 1);
             EXPECT_EQ(s.chord.fret, 3);
         }},
        {"slur ids", clip20(R"("notes": [{"start": 0, "length": 1, "string": 0, "fret": 0},
             {"start": 1, "length": 1, "string": 0, "fret": 1}],
             "slurs": [{"id": 0, "from": 0, "to": 1, "kind": "phrasing"}, {"id": 44, "from": 0, "to": 1},
                       {"id": 44, "from": 1, "to": 0, "placement": "below"}, {"id": 45, "from": 0, "to": 0},
                       {"id": 46, "from": 0, "to": 1, "kind": "wavy"}])",
                           R"(, "placements": [{"id": 90, "voice": 2, "clip": 20, "start": 0}])"),
         2, [](const Document& d) {
             ASSERT_EQ(d.slurs.count, 3u);
             EXPECT_NE(d.slurById(44), nullptr);
             // Fresh ids lie past every id of the text, the placement's too.
             EXPECT_GT(d.slurs[0].id, 90u);
             EXPECT_GT(d.slurs[2].id, 90u);
             EXPECT_NE(d.slurs[0].id, d.slurs[2].id);
             EXPECT_EQ(d.slurs[2].placement, 2);
             EXPECT_NE(d.placementById(90), nullptr);
         }},
        {"tuplets", clip20(R"("rhythm": [{"id": 50, "start": 0, "length": 960, "count": 3, "normal": 2, "value": 3},
             {"id": 51, "start": 480, "length": 960, "count": 3, "normal": 2, "value": 3},
             {"id": 50, "start": 960, "length": 960, "count": 3, "normal": 2, "value": 3},
             {"id": 52, "start": 3840, "length": 960, "count": 3, "normal": 2, "value": 3},
             {"id": 53, "start": 2000, "length": 2, "count": 3, "normal": 2, "value": 3},
             {"id": 54, "start": 2000, "length": 960, "count": 17, "normal": 2, "value": 3},
             {"id": 55, "start": 2000, "length": 960, "count": 3, "normal": 2, "value": 7}])"),
         5, [](const Document& d) {
             ASSERT_EQ(d.tuplets.count, 2u);
             EXPECT_EQ(d.tuplets[0].id, 50u);
             EXPECT_GT(d.tuplets[1].id, 55u);
         }},
        {"keys range widens over notes and graces",
         song("\"tracks\": [" + kTracks + R"(], "clips": [{"id": 20, "track": 5, "length": 100, "notes": [
              {"start": 0, "length": 1, "pitch": 30}, {"start": 1, "length": 1, "pitch": 60,
               "grace": [{"length": 1, "pitch": 90}]}]}])"),
         0, [](const Document& d) {
             EXPECT_EQ(d.trackById(5)->rangeLow, 30);
             EXPECT_EQ(d.trackById(5)->rangeHigh, 90);
         }},
    };
    for (const Case& c : cases) {
        TestDocument d;
        SongJsonReadResult r = readSongJsonText(&d.d, c.text);
        ASSERT_EQ(r.code, kSongJsonRead) << c.what;
        EXPECT_EQ(r.dropped, c.dropped) << c.what;
        SCOPED_TRACE(c.what);
        c.check(d.d);
        // Whatever was read is written so that it reads back unchanged.
        std::string text = songJsonText(d.d);
        TestDocument again;
        EXPECT_EQ(readSongJsonText(&again.d, text).dropped, 0u) << text;
        EXPECT_EQ(songJsonText(again.d), text);
    }
}

TEST(SongJsonRead, DoubledTracksPlayTwoTakes) {
    TestDocument d;
    ASSERT_EQ(readSongJsonText(&d.d, withTracks(R"(, {"id": 11, "tuning": [40], "doubled": true})")).dropped, 0u);
    EXPECT_EQ(d->takesMode(11), 2u);
    EXPECT_EQ(d->takesMode(1), 1u);
    EXPECT_EQ(songJsonText(d.d).find("doubled"), std::string::npos);
}

TEST(SongJsonRead, WrittenHarmonicFretsAndSpans) {
    TestDocument d;
    readSongJsonText(&d.d, clip20(R"("notes": [
        {"start": 0, "length": 1, "string": 0, "fret": 0, "articulations": ["artificialHarmonic"], "harmonicFret": 12},
        {"start": 1, "length": 1, "string": 0, "fret": 0, "articulations": ["artificialHarmonic"], "harmonicFret": 7}])",
                                  R"(, "placements": [{"id": 90, "voice": 2, "clip": 20, "start": 0, "span": 0}])"));
    std::string text = songJsonText(d.d);
    EXPECT_EQ(text.find("\"harmonicFret\": 12"), std::string::npos);
    EXPECT_NE(text.find("\"harmonicFret\": 7"), std::string::npos);
    EXPECT_NE(text.find("\"span\": 0"), std::string::npos);
}

TEST(SongJsonRead, VersionOneMovesLegatoMarksToTheNoteBefore) {
    const std::string text = song("\"tracks\": [" + kTracks + R"(], "clips": [
        {"id": 20, "track": 1, "length": 960, "notes": [
            {"start": 0, "length": 10, "string": 2, "fret": 5, "articulations": ["vibrato"]},
            {"start": 10, "length": 10, "string": 2, "fret": 7, "articulations": ["hammerOn", "accent"]},
            {"start": 20, "length": 10, "string": 3, "fret": 7, "articulations": ["pullOff"]}]},
        {"id": 21, "track": 1, "length": 960, "notes": [
            {"start": 0, "length": 10, "string": 4, "fret": 5, "articulations": ["hammerOn"]}]},
        {"id": 22, "track": 1, "length": 960, "notes": [
            {"start": 0, "length": 10, "string": 4, "fret": 2},
            {"start": 5, "length": 10, "string": 4, "fret": 3}]}],
        "placements": [{"id": 30, "voice": 2, "clip": 22, "start": 0}, {"id": 31, "voice": 2, "clip": 21, "start": 960}])");
    using AB = ArticulationBit;
    {
        TestDocument d;
        SongJsonReadResult r = readSongJsonText(&d.d, text, 1);
        ASSERT_EQ(r.code, kSongJsonRead);
        ASSERT_EQ(r.dropped, 0u);
        EXPECT_EQ(noteAt(d.d, 20, 0).articulations.bits, AB::kVibrato | AB::kHammerOn);
        EXPECT_EQ(noteAt(d.d, 20, 1).articulations.bits, AB::kAccent);
        EXPECT_FALSE(noteAt(d.d, 20, 2).has(ComponentBit::kArticulations));  // nothing before it: dropped
        // The first note of clip 21 comes from the last note on its string in
        // the clip placed before it on the voice.
        EXPECT_FALSE(noteAt(d.d, 21, 0).has(ComponentBit::kArticulations));
        EXPECT_EQ(noteAt(d.d, 22, 1).articulations.bits, AB::kHammerOn);
        EXPECT_FALSE(noteAt(d.d, 22, 0).has(ComponentBit::kArticulations));
    }
    {
        TestDocument d;
        readSongJsonText(&d.d, text, 2);
        EXPECT_EQ(noteAt(d.d, 20, 1).articulations.bits, AB::kHammerOn | AB::kAccent);
    }
}

TEST(SongJsonRead, ARepeatedClipTakesTheMarkFromItsOwnLastNote) {
    const std::string text = song("\"tracks\": [" + kTracks + R"(], "clips": [
        {"id": 20, "track": 1, "length": 960, "notes": [
            {"start": 0, "length": 10, "string": 2, "fret": 5, "articulations": ["pullOff"]},
            {"start": 500, "length": 10, "string": 2, "fret": 7}]}],
        "placements": [{"id": 30, "voice": 2, "clip": 20, "start": 0, "span": 1920}])");
    TestDocument d;
    ASSERT_EQ(readSongJsonText(&d.d, text, 0).code, kSongJsonRead);
    EXPECT_FALSE(noteAt(d.d, 20, 0).has(ComponentBit::kArticulations));
    EXPECT_EQ(noteAt(d.d, 20, 1).articulations.bits, ArticulationBit::kPullOff);
}

// One trailing "-" of a verse is its hyphen, when text is left before it;
// a verse that is only "-" is an empty verse without one.
TEST(SongJsonRead, VerseHyphens) {
    struct Case {
        const char* verses;
        const char* texts[4];
        uint8_t hyphens[4];
    };
    const Case cases[] = {
        {R"(["a", "-"])", {"a", "", "", ""}, {0, 0, 0, 0}},
        {R"(["-", "b"])", {"", "b", "", ""}, {0, 0, 0, 0}},
        {R"(["a-", "b"])", {"a", "b", "", ""}, {1, 0, 0, 0}},
        {R"(["a--", "-b-", "c", "d-"])", {"a-", "-b", "c", "d"}, {1, 1, 0, 1}},
        {R"(["", "", "x-"])", {"", "", "x", ""}, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        TestDocument d;
        std::string text = clip20(std::string(R"("notes": [{"start": 0, "length": 1, "string": 0, "fret": 0, "verses": )") +
                                  c.verses + "}]");
        SongJsonReadResult r = readSongJsonText(&d.d, text);
        ASSERT_EQ(r.code, kSongJsonRead) << c.verses;
        EXPECT_EQ(r.dropped, 0u) << c.verses;
        ASSERT_EQ(noteCount(d.d, 20), 1u) << c.verses;
        EntitySnapshot s = noteAt(d.d, 20, 0);
        ASSERT_TRUE(s.has(ComponentBit::kVerses)) << c.verses;
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_STREQ(s.verses.text[i], c.texts[i]) << c.verses << " verse " << i;
            EXPECT_EQ(s.verses.hyphen[i], c.hyphens[i]) << c.verses << " verse " << i;
        }
    }
}

// Sources are read however many there are; a file id given twice names the
// later source, and every clip finds the source it was written with.
TEST(SongJsonRead, EverySourceIsReadAndTheLastOfAnIdWins) {
    std::string sources, clips;
    for (int i = 0; i < 400; ++i) {
        std::string n = std::to_string(i);
        sources += (i ? ", " : "") + std::string(R"({"id": )") + std::to_string(1000 + i) + R"(, "path": "/m/)" + n + R"(.wav"})";
        clips += (i ? ", " : "") + std::string(R"({"id": )") + std::to_string(10 + i) +
                 R"(, "track": 3, "length": 960, "audio": {"source": )" + std::to_string(1000 + i) + "}}";
    }
    sources += R"(, {"id": 1000, "path": "/m/again.wav"})";
    TestDocument d;
    SongJsonReadResult r = readSongJsonText(
        &d.d, song(R"("tracks": [{"id": 3, "kind": "audio", "voices": [4]}], "sources": [)" + sources + "], \"clips\": [" +
                   clips + "]"));
    ASSERT_EQ(r.code, kSongJsonRead);
    EXPECT_EQ(r.dropped, 0u);
    ASSERT_EQ(d->contents.count, 400u);
    for (uint32_t i = 0; i < 400; ++i) {
        const MediaSource* m = MediaSources::byId(&d->media, int32_t(d->clipById(10 + i)->source));
        ASSERT_NE(m, nullptr) << i;
        EXPECT_STREQ(m->path, i == 0 ? "/m/again.wav" : ("/m/" + std::to_string(i) + ".wav").c_str()) << i;
    }
}

}  // namespace
}  // namespace kv
