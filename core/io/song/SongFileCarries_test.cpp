// Values the edits take survive a save and an open of the song file, and
// values the file has no words for are refused by the edit that would set them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/edit/EditTesting.h"
#include "core/io/song/PackageTesting.h"
#include "core/model/MediaSources.h"
#include "core/model/Tuning.h"

namespace kv {
namespace {

using namespace packagetest;

struct Carried {
    const char* name;
    // Makes the song; answers the track or presentation to compare.
    std::function<uint32_t(EditFixture&)> make;
    // The field of the reopened song that must match the made one.
    std::function<int64_t(const Document&, uint32_t)> field;
    int64_t expected;
};


uint32_t drumTrack(EditFixture& f, uint32_t kit) {
    uint32_t id = 0;
    EXPECT_EQ(f.e.addDrumTrack("Drums", kit, &id), kEditDone);
    return id;
}

uint32_t presentation(EditFixture& f) {
    uint32_t track = f.d.addStringTrack("Guitar", 0), out = 0;
    EXPECT_EQ(f.e.newPresentation("Part", &track, 1, &out), kEditDone);
    return out;
}

TEST(SongFileCarries, FieldsSetByEditsComeBack) {
    const Carried cases[] = {
        {"drum kit 1", [](EditFixture& f) { return drumTrack(f, 1); },
         [](const Document& d, uint32_t id) { return int64_t(d.trackById(id)->kit); }, 1},
        {"lane pan 63",
         [](EditFixture& f) {
             uint32_t t = drumTrack(f, 0);
             EXPECT_EQ(f.e.setDrumMix(t, 2, LaneMix{90, 63, -12, 10, kLaneMuted | kLaneSolo}), kEditDone);
             return t;
         },
         [](const Document& d, uint32_t id) { return int64_t(d.trackById(id)->mix[2].pan); }, 63},
        {"lane flags",
         [](EditFixture& f) {
             uint32_t t = drumTrack(f, 0);
             EXPECT_EQ(f.e.setDrumMix(t, 2, LaneMix{90, -64, 12, 127, kLaneMuted | kLaneSolo}), kEditDone);
             return t;
         },
         [](const Document& d, uint32_t id) { return int64_t(d.trackById(id)->mix[2].flags); }, 3},
        {"capo on an audio track",
         [](EditFixture& f) {
             uint32_t t = 0;
             EXPECT_EQ(f.e.addAudioTrack("Audio", &t), kEditDone);
             EXPECT_EQ(f.e.setCapo(t, 5), kEditDone);
             return t;
         },
         [](const Document& d, uint32_t id) { return int64_t(d.trackById(id)->capo); }, 5},
        {"theme 7",
         [](EditFixture& f) {
             uint32_t p = presentation(f);
             EXPECT_EQ(f.e.setPresentationLook(p, 1, 7), kEditDone);
             return p;
         },
         [](const Document& d, uint32_t id) { return int64_t(d.presentationById(id)->theme); }, 7},
        {"every style group at defaults",
         [](EditFixture& f) {
             uint32_t p = presentation(f);
             ScoreStyle s;
             ScoreStyle::initDefaults(s);
             EXPECT_EQ(f.e.setPresentationStyle(p, s, kStyleAllGroups), kEditDone);
             return p;
         },
         [](const Document& d, uint32_t id) { return int64_t(d.presentationById(id)->styleMask); }, 0x1FFFFFF},
        {"both choice groups alone at defaults",
         [](EditFixture& f) {
             uint32_t p = presentation(f);
             ScoreStyle s;
             ScoreStyle::initDefaults(s);
             EXPECT_EQ(f.e.setPresentationStyle(p, s, 1u << kStyleTabStaves | 1u << kStyleFingers), kEditDone);
             return p;
         },
         [](const Document& d, uint32_t id) { return int64_t(d.presentationById(id)->styleMask); },
         int64_t(1u << kStyleTabStaves | 1u << kStyleFingers)},
    };
    for (const Carried& c : cases) {
        EditFixture f;
        uint32_t id = c.make(f);
        ASSERT_EQ(c.field(f.d, id), c.expected) << c.name;
        ReadSong read(songFile(f.d));
        ASSERT_EQ(read.result, kSongFileRead) << c.name;
        EXPECT_EQ(read.package.droppedCount, 0u) << c.name;
        EXPECT_EQ(c.field(read.doc, id), c.expected) << c.name;
        EXPECT_EQ(read.doc.contentHash(), f.d.contentHash()) << c.name;
    }
}

Tuning sixStrings() {
    Tuning t;
    tuningPreset(&t, 0);
    return t;
}

TEST(SongFileCarries, ValuesTheFileHasNoWordsForAreRefused) {
    EditFixture f;
    uint32_t drums = drumTrack(f, 0);
    uint32_t keys = 0;
    ASSERT_EQ(f.e.addKeysTrack("Keys", 0, 36, 96, &keys), kEditDone);
    uint32_t p = presentation(f);
    const struct {
        const char* name;
        std::function<EditResult()> edit;
    } cases[] = {
        {"lane pan 64", [&] { return f.e.setDrumMix(drums, 0, LaneMix{100, 64, 0, 64, 0}); }},
        {"lane pan 100", [&] { return f.e.setDrumMix(drums, 0, LaneMix{100, 100, 0, 64, 0}); }},
        {"lane flag 4", [&] { return f.e.setDrumMix(drums, 0, LaneMix{100, 0, 0, 64, 4}); }},
        {"lane flags 7", [&] { return f.e.setDrumMix(drums, 0, LaneMix{100, 0, 0, 64, 7}); }},
        {"theme 8", [&] { return f.e.setPresentationLook(p, 0, 8); }},
        {"theme 40", [&] { return f.e.setPresentationLook(p, 0, 40); }},
        {"capo on drums", [&] { return f.e.setCapo(drums, 2); }},
        {"capo on keys", [&] { return f.e.setCapo(keys, 2); }},
        {"tuning of drums", [&] { return f.e.setTuning(drums, sixStrings()); }},
        {"tuning of keys", [&] { return f.e.setTuning(keys, sixStrings()); }},
        {"keys rows bit 2", [&] { return f.e.setKeysRows(keys, 4); }},
    };
    for (const auto& c : cases) {
        uint64_t before = f.d.contentHash();
        EXPECT_EQ(c.edit(), kEditBadArgument) << c.name;
        EXPECT_EQ(f.d.contentHash(), before) << c.name;
    }
}

// A tuning or capo under which a grace note would leave the strings, or a
// trill's upper note pass the top pitch, is refused like one that strands
// the note itself.
TEST(SongFileCarries, TuningsKeepGraceNotesAndTrillsPlayable) {
    EditFixture f;
    const uint32_t clip = f.guitarClip();
    const uint64_t note = f.note(clip, 960, 0, 3);
    Graces g{};
    g.count = 1;
    g.notes[0] = GraceNote{-120, 60, 5, 2, 80, 0};  // the low E string
    ASSERT_EQ(f.e.setGraces(note, &g), kEditDone);
    Tuning four;
    tuningPreset(&four, 3);  // four strings
    ASSERT_EQ(four.stringCount, 4u);
    EXPECT_EQ(f.e.setTuning(f.d.tracks[0].id, four), kEditRefused);
    g.notes[0].string = 1;
    ASSERT_EQ(f.e.setGraces(note, &g), kEditDone);
    EXPECT_EQ(f.e.setTuning(f.d.tracks[0].id, four), kEditDone);
    // A trill a whole tone up from fret 24 of the top string: with that
    // string tuned to 100 the note is 124 and its upper note 126, so a capo
    // of 2 would lift the upper note past 127 and is refused, one of 1 is not.
    const uint64_t high = f.note(clip, 1920, 0, 24);
    Ornament trill{};
    trill.trill = 16;
    trill.trillStep = 2;
    ASSERT_EQ(f.e.setOrnament(high, &trill), kEditDone);
    Tuning up = four;
    up.pitches[0] = 100;
    EXPECT_EQ(f.e.setTuning(f.d.tracks[0].id, up), kEditDone);
    EXPECT_EQ(f.e.setCapo(f.d.tracks[0].id, 2), kEditRefused);
    EXPECT_EQ(f.e.setCapo(f.d.tracks[0].id, 1), kEditDone);
    ReadSong read(songFile(f.d));
    ASSERT_EQ(read.result, kSongFileRead);
    EXPECT_EQ(read.package.droppedCount, 0u);
    EXPECT_EQ(read.doc.contentHash(), f.d.contentHash());
}

// The generic note write takes what the note's own edits would store: a
// detune past 100 cents or a mark nudged by -128 is refused, the edges kept.
TEST(SongFileCarries, NoteWritesKeepToWhatTheFileCarries) {
    EditFixture f;
    const uint64_t note = f.note(f.guitarClip(), 0, 1, 5);
    EntitySnapshot s;
    ASSERT_EQ(f.e.readNote(note, &s), kEditDone);
    const struct {
        const char* name;
        int8_t detune, nudge;
        EditResult want;
    } cases[] = {
        {"detune 100", 100, 0, kEditDone},     {"detune -100", -100, 0, kEditDone},
        {"detune 101", 101, 0, kEditRefused},  {"detune -128", -128, 0, kEditRefused},
        {"nudge -127", 0, -127, kEditDone},    {"nudge -128", 0, -128, kEditRefused},
    };
    for (const auto& c : cases) {
        EntitySnapshot n = s;
        n.noteCore.detune = c.detune;
        if (c.nudge) {
            n.mask |= ComponentBit::kNudge;
            n.nudge.y[1] = c.nudge;
        }
        EXPECT_EQ(f.e.writeNote(note, n), c.want) << c.name;
        ReadSong read(songFile(f.d));
        EXPECT_EQ(read.package.droppedCount, 0u) << c.name;
        EXPECT_EQ(read.doc.contentHash(), f.d.contentHash()) << c.name;
    }
}

TEST(SongFileCarries, EveryAudioSourceOfTheSongComesBack) {
    EditFixture f;
    uint32_t track = 0;
    ASSERT_EQ(f.e.addAudioTrack("Audio", &track), kEditDone);
    constexpr uint32_t kClips = 300;
    for (uint32_t i = 0; i < kClips; ++i) {
        std::string name = "take " + std::to_string(i);
        std::string path = "/media/takes/" + std::to_string(i) + ".wav";
        int32_t source = MediaSources::addNamed(&f.d.media, name.c_str(), path.c_str());
        ASSERT_GT(source, 0);
        uint32_t placement = 0;
        ASSERT_EQ(f.e.addAudioClip(track, uint32_t(source), int64_t(i) * 960, 0.0, 1.0, &placement), kEditDone);
    }
    ReadSong read(songFile(f.d));
    ASSERT_EQ(read.result, kSongFileRead);
    EXPECT_EQ(read.package.droppedCount, 0u);
    ASSERT_EQ(read.doc.placements.count, kClips);
    ASSERT_EQ(read.doc.contents.count, kClips);
    // Each clip plays the file it played.
    for (uint32_t i = 0; i < kClips; ++i) {
        const MediaSource* s = MediaSources::byId(&read.doc.media, int32_t(read.doc.contents[i].source));
        ASSERT_NE(s, nullptr) << i;
        EXPECT_EQ(std::string(s->path), "/media/takes/" + std::to_string(i) + ".wav") << i;
    }
    EXPECT_EQ(read.doc.contentHash(), f.d.contentHash());
}

}  // namespace
}  // namespace kv
