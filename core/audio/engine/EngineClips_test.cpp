#include <gtest/gtest.h>

#include <vector>

#include "core/audio/engine/EngineTesting.h"

namespace kv {
namespace {

// An audio clip of a steady 0.5 placed from 0.5 s to 1 s of the song plays
// on exactly those frames, and plays again after a loop wraps back over it.
TEST(EngineClips, AudioClipsPlayOnTheirFramesAndAcrossLoopWraps) {
    std::vector<float> samples(2 * 48000, 0.5f);
    EngineRig rig;
    rig.start(48000, 128);
    Performance* p = buildPerformance(&rig.song.d, nullptr, 50, nullptr);
    AudioClipPlay clip{};
    clip.samples = samples.data();
    clip.frames = 48000;
    clip.sampleRate = 48000;
    clip.startSeconds = 0.5;
    clip.endSeconds = 1.0;
    clip.gain = 1.0f;
    p->audioClips.push(clip);
    p->songEndSeconds = 1.5;
    p->loopStartSeconds = 0.25;
    p->loopEndSeconds = 1.25;
    p->loopOn = 1;
    Performance::free(rig.engine.mailbox.exchange(p));
    rig.run(128);
    rig.engine.seek(0.0);
    rig.keep = true;
    rig.run(48000 * 3);
    auto at = [&](uint64_t f) { return rig.all[2 * f]; };
    // The player's own edge fades start from 0 on the clip's first frame.
    EXPECT_EQ(at(23999), 0.0f);
    EXPECT_GT(at(24001), 0.0f);
    EXPECT_NEAR(at(36000), 0.5f, 1e-5f);
    EXPECT_GT(at(47999), 0.0f);
    EXPECT_EQ(at(48000), 0.0f);
    // The loop (0.25 to 1.25 s) wraps at frame 60000 into silence; the clip
    // comes back 0.25 s later, at 72000, and again a loop (48000 frames) later.
    EXPECT_EQ(at(71999), 0.0f);
    EXPECT_GT(at(72001), 0.0f);
    EXPECT_NEAR(at(84000), 0.5f, 1e-5f);
    EXPECT_EQ(at(119999), 0.0f);
    EXPECT_NEAR(at(132000), 0.5f, 1e-5f);
    EXPECT_EQ(at(96000), 0.0f);
}

}  // namespace
}  // namespace kv
