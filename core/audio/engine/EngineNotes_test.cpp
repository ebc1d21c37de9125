#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "core/audio/engine/EngineTesting.h"

namespace kv {
namespace {

TEST(EngineNotes, ANewNoteOnAStringChokesTheOldOne) {
    SpyInstrument spy;
    EngineRig rig;
    const uint32_t c = rig.song.clip(rig.song.strings(), 7680);
    rig.song.fretted(c, 0, 3840, 2, 0);    // would last 2 s
    rig.song.fretted(c, 960, 480, 2, 3);   // same string at 0.5 s
    rig.start();
    rig.spyOn(&spy, kPlaceStrings);
    rig.engine.seek(0.0);
    rig.run(48000 * 3);
    const auto offs = spy.offs();
    ASSERT_EQ(offs.size(), 2u);
    EXPECT_EQ(offs[0].frame, 24000u);  // the first note ends where the second starts
    EXPECT_EQ(offs[0].pitch, 55);
    EXPECT_EQ(offs[1].frame, 36000u);
}

TEST(EngineNotes, SilencingTracksReleasesOnlyTheirNotesOnce) {
    SpyInstrument spy;
    EngineRig rig;
    for (int t = 0; t < 6; ++t) rig.song.fretted(rig.song.clip(rig.song.strings(), 7680), 0, 7680, 0, int8_t(t));
    rig.start();
    rig.spyOn(&spy, kPlaceStrings);
    rig.engine.seek(0.0);
    rig.run(4800);
    ASSERT_EQ(spy.ons().size(), 6u);
    rig.engine.setSilencedTracks((1u << 2) | (1u << 5));
    rig.run(128);
    std::vector<int> tracks;
    for (const auto& o : spy.offs()) tracks.push_back(o.track);
    std::sort(tracks.begin(), tracks.end());
    EXPECT_EQ(tracks, (std::vector<int>{2, 5}));
    rig.engine.setSilencedTracks((1u << 2) | (1u << 5));
    rig.run(128);
    EXPECT_EQ(spy.offs().size(), 2u);
}

// A now-note of 0.4 s at 48 kHz counts down 19,201 frames from the block it
// arrives in; it is let go at the first block start with no more than one
// block of them left: 150 blocks of 128 (19,200 frames) after it arrived.
TEST(EngineNotes, NowNotesPlayAndEndOnTheirCountdown) {
    SpyInstrument spy;
    EngineRig rig;
    const uint32_t guitar = rig.song.strings();
    rig.start();
    rig.spyOn(&spy, kPlaceStrings);
    rig.run(128);  // the first performance arrives
    rig.engine.playNote(int32_t(guitar), 60, 100, 255, 255, 0, 0.4);
    rig.run(48000);
    ASSERT_EQ(spy.ons().size(), 1u);
    EXPECT_EQ(spy.ons()[0].frame, 128u);
    EXPECT_EQ(spy.ons()[0].pitch, 60);
    ASSERT_EQ(spy.offs().size(), 1u);
    EXPECT_EQ(spy.offs()[0].frame, 128u + 19200u);
    PlayedEvent played[4];
    ASSERT_EQ(rig.engine.takePlayedEvents(played, 4), 1u);  // no string: reported as played
    EXPECT_EQ(played[0].port, 0xFFFF);
    EXPECT_EQ(played[0].pitch, 60);
    EXPECT_EQ(played[0].velocity, 100);

    // Velocity 0 with a string releases every now-note of that key and of that track and string.
    rig.engine.playNote(int32_t(guitar), 64, 90, 1, 255, 0, 0.0);
    rig.engine.playNote(int32_t(guitar), 67, 90, 1, 255, 0, 0.0);  // same string: the first goes
    rig.run(128);
    EXPECT_EQ(spy.offs().size(), 2u);
    rig.engine.playNote(int32_t(guitar), 67, 0, 1, 255, 0, 0.0);
    rig.run(128);
    EXPECT_EQ(spy.offs().size(), 3u);
    EXPECT_EQ(rig.engine.liveCount, 0u);
    // A track the performance does not have plays nothing.
    rig.engine.playNote(999999, 50, 90, 255, 255, 0, 0.3);
    rig.run(128);
    EXPECT_EQ(spy.ons().size(), 3u);
}

TEST(EngineNotes, InstallingAnInstrumentReleasesEverySoundingNote) {
    SpyInstrument strings, drums, spare;
    EngineRig rig;
    rig.song.fretted(rig.song.clip(rig.song.strings(), 7680), 0, 7680, 0, 0);
    rig.song.fretted(rig.song.clip(rig.song.drums(), 7680), 0, 7680, 0, 0);
    rig.start();
    rig.spyOn(&strings, kPlaceStrings);
    rig.spyOn(&drums, kPlaceDrumSynth);
    rig.engine.seek(0.0);
    rig.run(4800);
    rig.spyOn(&spare, kPlaceSpare);
    rig.run(128);
    EXPECT_EQ(strings.offs().size(), 1u);
    EXPECT_EQ(drums.offs().size(), 1u);
    EXPECT_EQ(rig.engine.soundingCount, 0u);
}

TEST(EngineNotes, The129thNoteStealsTheFirstEntry) {
    SpyInstrument spy;
    EngineRig rig;
    // 129 tracks of one long note each, all at 0; tracks past 14 share channel 15.
    for (int t = 0; t < 129; ++t) rig.song.fretted(rig.song.clip(rig.song.strings(), 7680), t, 7680, 0, 0);
    rig.start();
    rig.spyOn(&spy, kPlaceStrings);
    rig.engine.seek(0.0);
    rig.run(4800);
    EXPECT_EQ(spy.ons().size(), 129u);
    ASSERT_EQ(spy.offs().size(), 1u);
    EXPECT_EQ(spy.offs()[0].track, 0);
    EXPECT_EQ(rig.engine.soundingCount, kSoundingNotes);
}

// A loop of one tick at 2000 bpm lasts 60 / (960 x 2000) s, 1.5 frames at
// 48 kHz: a block of 128 frames wraps it about 85 times, and every wrap asks
// for the chord of 96 notes inside it again, some 8,000 starts. A block
// starts at most one note a frame, and never fewer than can sound at once,
// so its work stays bounded; the first chord still starts whole.
TEST(EngineNotes, ABlockStartsAtMostOneNoteAFrameAndNeverFewerThanCanSound) {
    struct Case {
        uint32_t block;
        uint32_t budget;
    };
    for (const Case k : {Case{64, kSoundingNotes}, Case{128, kSoundingNotes}, Case{512, 512}}) {
        SCOPED_TRACE(k.block);
        SpyInstrument spy;
        EngineRig rig;
        rig.tempo(0, 2000);
        for (int t = 0; t < 16; ++t) {
            const uint32_t c = rig.song.clip(rig.song.strings(), 1920);
            for (uint8_t string = 0; string < 6; ++string) rig.song.fretted(c, 960, 1, string, 3);
        }
        ASSERT_TRUE(rig.song.d.setLoop(960, 961, true));
        rig.start(48000, k.block);
        rig.spyOn(&spy, kPlaceStrings);
        rig.engine.seek(0.0);
        // The chord falls on frame 1440 (tick 960); four whole blocks in the loop follow.
        const uint32_t first = 1440 / k.block;
        rig.run(uint64_t(first + 5) * k.block);
        ASSERT_LT(spy.count, 8192u);  // nothing lost from the spy's table
        const auto ons = spy.ons();
        ASSERT_GE(ons.size(), 96u);
        EXPECT_EQ(ons[0].frame, 1440u);
        std::set<std::pair<int, int>> chord;
        for (size_t i = 0; i < 96; ++i) chord.insert({ons[i].track, ons[i].string});
        EXPECT_EQ(chord.size(), 96u);
        std::vector<uint32_t> perBlock(first + 5, 0);
        for (const auto& on : ons) ++perBlock[on.frame / k.block];
        for (uint32_t b = first + 1; b < first + 5; ++b) EXPECT_EQ(perBlock[b], k.budget) << "block " << b;
    }
}

}  // namespace
}  // namespace kv
