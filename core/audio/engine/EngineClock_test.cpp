#include <gtest/gtest.h>

#include "core/audio/engine/EngineTesting.h"

namespace kv {
namespace {

double songSeconds(AudioEngine& e) {
    PlaybackStatus s;
    EXPECT_TRUE(e.status(&s));
    return s.songSeconds;
}

// Following an outside clock: 10 ms ahead of it, the engine slows by the
// most it may, 2 %, and reports the clock's rate as its speed.
TEST(EngineClock, FollowingAnOutsideClockCorrectsTheRateWithinTwoPercent) {
    EngineRig rig;
    rig.song.fretted(rig.song.clip(rig.song.strings(), 38400), 0, 100, 0, 0);
    rig.start(48000, 128);
    rig.engine.setRunOn(true);
    rig.engine.seek(0.0);
    rig.run(128);
    rig.engine.setFollowAnchor(double(rig.frame) / 48000, double(rig.frame) / 48000 - 0.010, 1.0);
    rig.run(128);
    const double before = songSeconds(rig.engine);
    rig.run(128);
    EXPECT_NEAR(songSeconds(rig.engine) - before, 128.0 / 48000 * 0.98, 1e-12);
    PlaybackStatus s;
    ASSERT_TRUE(rig.engine.status(&s));
    EXPECT_EQ(s.speed, 1.0);
    // Ending the follow goes back to the plain speed.
    rig.engine.setFollowAnchor(0, 0, 0);
    rig.run(128);
    const double plain = songSeconds(rig.engine);
    rig.run(128);
    EXPECT_NEAR(songSeconds(rig.engine) - plain, 128.0 / 48000, 1e-12);
}

// After a timed start the seconds played follow the host clock: a clock that
// runs 1 % fast against the frames leaves playback behind by more than a
// millisecond within a fraction of a second, and from then on it plays 0.1 %
// faster.
TEST(EngineClock, ATimedStartFollowsTheHostClock) {
    EngineRig rig;
    rig.song.fretted(rig.song.clip(rig.song.strings(), 38400), 0, 100, 0, 0);
    rig.start(48000, 128);
    rig.engine.setRunOn(true);
    rig.engine.play(0.0, 0.01, 0);
    float out[256];
    double seen[2] = {0, 0};
    for (uint64_t b = 0; b < 400; ++b) {
        rig.engine.render(out, 128, double(b * 128) / 48000 * 1.01);
        if (b >= 398) seen[b - 398] = songSeconds(rig.engine);
    }
    EXPECT_NEAR(seen[1] - seen[0], 128.0 / 48000 * 1.001, 1e-12);
    PlaybackStatus s;
    ASSERT_TRUE(rig.engine.status(&s));
    EXPECT_EQ(s.speed, 1.0);  // the correction is not the speed in use
}

}  // namespace
}  // namespace kv
