#include <gtest/gtest.h>

#include <vector>

#include "core/audio/engine/EngineTesting.h"

namespace kv {
namespace {

// A guitar note every quarter second for four seconds, played through a
// playlist of steps laid over its performance as the UI thread would post it.
struct PlaylistRig {
    SpyInstrument spy;
    EngineRig rig;
    explicit PlaylistRig(std::vector<PlaylistStepPlay> steps, bool repeat = false) {
        const uint32_t c = rig.song.clip(rig.song.strings(), 7680);
        for (int64_t t = 0; t < 7680; t += 480) rig.song.fretted(c, t, 100, uint8_t(t / 480 % 6), 0);
        rig.start();
        Performance* p = buildPerformance(&rig.song.d, nullptr, 99, nullptr);
        p->stepCount = uint32_t(steps.size());
        for (size_t i = 0; i < steps.size(); ++i) p->steps[i] = steps[i];
        p->playlistRepeats = repeat;
        Performance::free(rig.engine.mailbox.exchange(p));
        rig.spyOn(&spy, kPlaceStrings);
        rig.run(128);  // the performance arrives
        spy.count = 0;
        spy.frames = 0;
        rig.engine.seek(0.0);
    }
    std::vector<uint64_t> onFrames() const {
        std::vector<uint64_t> r;
        for (const auto& o : spy.ons()) r.push_back(o.frame);
        return r;
    }
};

TEST(EnginePlaylist, StepsPlayTheirPassesAtTheirSpeedsThenThePlaylistEnds) {
    // Step 0: 0 to 1 s twice; step 1: 2 to 2.5 s once at double speed.
    PlaylistRig r({{0.0, 1.0, 1.0, 2, 0, 0}, {2.0, 2.5, 2.0, 1, 0, 0}});
    r.rig.run(48000 * 4);
    const std::vector<uint64_t> want = {0,     12000, 24000, 36000,   // pass 1
                                        48000, 60000, 72000, 84000,   // pass 2
                                        96000, 102000};               // step 1: 0.25 s of song is 6000 frames
    EXPECT_EQ(r.onFrames(), want);
    PlaybackStatus s;
    ASSERT_TRUE(r.rig.engine.status(&s));
    EXPECT_EQ(s.state, kStopped);
    EXPECT_DOUBLE_EQ(s.songSeconds, 2.5);
    EXPECT_EQ(s.stepCount, 2u);
}

TEST(EnginePlaylist, ARepeatedPlaylistStartsOverAndAStepCanMuteATrack) {
    PlaylistRig r({{0.0, 0.5, 1.0, 1, 0, 0}, {1.0, 1.5, 1.0, 1, 0, 1}}, true);
    r.rig.run(48000 * 2 + 100);
    // Step 0 (0, 0.25 s), step 1 muted, step 0 again, step 1 muted, step 0 again.
    EXPECT_EQ(r.onFrames(), (std::vector<uint64_t>{0, 12000, 48000, 60000, 96000}));
}

TEST(EnginePlaylist, ACountInBeforeEveryPassWaitsOneBar) {
    // countInEach: after each pass a bar of 4/4 at 120 (2 s) before the next.
    PlaylistRig r({{0.0, 0.5, 1.0, 2, 0x8, 0}});
    r.rig.run(48000 * 4);
    EXPECT_EQ(r.onFrames(), (std::vector<uint64_t>{0, 12000, 24000 + 96000, 36000 + 96000}));
    PlaybackStatus s;
    ASSERT_TRUE(r.rig.engine.status(&s));
    EXPECT_EQ(s.state, kStopped);  // two passes, no repeat
}

TEST(EnginePlaylist, JumpingToAStepPlaysItAtOnce) {
    PlaylistRig r({{0.0, 1.0, 1.0, 0, 0, 0}, {3.0, 4.0, 1.0, 0, 0, 0}});
    r.rig.run(128 * 10);
    r.spy.count = 0;
    const uint64_t at = r.spy.frames;
    r.rig.engine.setPlaylistStep(1);
    r.rig.run(24000);
    ASSERT_FALSE(r.spy.ons().empty());
    EXPECT_EQ(r.spy.ons()[0].frame, at);  // the note at 3 s, at once
    PlaybackStatus s;
    ASSERT_TRUE(r.rig.engine.status(&s));
    EXPECT_EQ(s.stepByte, 1u);
}

}  // namespace
}  // namespace kv
