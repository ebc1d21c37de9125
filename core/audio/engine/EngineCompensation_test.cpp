#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/app/Preferences.h"
#include "core/audio/effects/Clipper.h"
#include "core/audio/engine/EngineMixTesting.h"
#include "tests/support/GuardAllocator.h"

// Delay compensation with a clipper (31 frames late) on one track and a dry
// track beside it: a level step on either lands on the same frame, 31 frames
// into the block after the step, and on frame 0 once the clipper is gone.

namespace kv {
namespace {

struct TwoTracks {
    GuardAllocator guard;
    MixRig m;
    uint32_t clipped = 0, dry = 0;
    uint32_t node[3] = {};
    uint8_t channel[2] = {};
    float gain[2] = {};

    void begin() {
        clipped = m.rig.song.strings(0);
        dry = m.rig.song.strings(0);
        node[0] = m.node(clipped, kDeviceSource);
        node[1] = m.node(clipped, kDeviceClipper, {{1, 0.0f}});
        node[2] = m.node(clipped, kDeviceOutput);
        m.wire(clipped, node[0], node[1]);
        m.wire(clipped, node[1], node[2]);
        m.begin(guard.get());
        for (uint32_t k = 0; k < 2; ++k) {
            const TrackPlay& t = m.rig.engine.performance->tracks.data[k];
            channel[k] = t.channel;
            gain[k] = float((t.volume / 100.0) * (t.volume / 100.0));
        }
        ASSERT_NE(channel[0], channel[1]);
    }
    // The two tracks with the clipper, or one plain string track that renders with no latency.
    void beginEither(bool withClipper) {
        if (withClipper) {
            begin();
        } else {
            m.rig.song.strings(0);
            m.begin();
        }
    }
    void play(uint32_t k, float level) { m.dc.level[channel[k]] = level / gain[k]; }
    // The first frame of the last block whose left sample passes half of level.
    int32_t onset(float level) const {
        for (uint32_t i = 0; i < kMixFrames; ++i)
            if (std::fabs(m.left(i)) > 0.5f * level) return int32_t(i);
        return -1;
    }
};

TEST(EngineCompensation, AClipperedTrackAndADryTrackStayAligned) {
    const uint32_t latency = Clipper::kLatency;
    ASSERT_EQ(latency, 31u);
    for (uint32_t which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "step on the clipped track" : "step on the dry track");
        TwoTracks t;
        t.begin();
        ASSERT_NE(t.m.rig.engine.graphs[t.channel[0]], nullptr);
        EXPECT_EQ(t.m.rig.engine.appliedLatency.load(), latency);
        ASSERT_NE(t.m.rig.engine.compensation, nullptr);
        EXPECT_EQ(t.m.rig.engine.compensation->channelLatency, latency);
        EXPECT_EQ(t.m.rig.engine.compensation->totalLatency, latency);

        t.m.rig.run(kMixFrames);
        EXPECT_EQ(t.onset(0.2f), -1);
        t.play(which, 0.2f);
        t.guard.arm();
        t.m.rig.run(kMixFrames);
        EXPECT_EQ(t.guard.disarm(), 0u);
        EXPECT_EQ(t.onset(0.2f), int32_t(latency));
        EXPECT_NEAR(t.m.left(0), 0.0f, 1e-3);
        t.m.rig.run(kMixFrames);
        EXPECT_NEAR(t.m.left(kMixFrames - 1), 0.2f, 2e-3);
    }
}

TEST(EngineCompensation, RemovingTheLatencyPostsNoCompensationAndPlaysAtOnce) {
    TwoTracks t;
    t.begin();
    ASSERT_NE(t.m.rig.engine.compensation, nullptr);
    PatchNode row = *t.m.rig.song.d.patchById(t.node[1]);
    row.bypass = 1;
    ASSERT_TRUE(putRow(&t.m.rig.song.d, kRecordPatchNode, row));
    t.m.rig.engine.update();
    t.guard.arm();  // taking the null compensation hands the old one back without freeing it
    t.m.rig.run(kMixFrames);
    EXPECT_EQ(t.guard.disarm(), 0u);
    EXPECT_EQ(t.m.rig.engine.compensation, nullptr);
    EXPECT_EQ(t.m.rig.engine.appliedLatency.load(), 0u);
    t.m.rig.engine.update();  // frees the old compensation
    t.play(1, 0.2f);
    t.m.rig.run(kMixFrames);
    EXPECT_EQ(t.onset(0.2f), 0);
}

// A ring of length L hands back what went in L samples earlier.
TEST(EngineCompensation, DelayRingsExchangeSamples) {
    float store[3] = {};
    DelayRing ring{store, 3, 0};
    float x[5] = {1, 2, 3, 4, 5};
    delayThrough(&ring, x, 5);
    const float expect[5] = {0, 0, 0, 1, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(x[i], expect[i]);
    float y[2] = {6, 7};
    delayThrough(&ring, y, 2);
    EXPECT_EQ(y[0], 3);
    EXPECT_EQ(y[1], 4);
    DelayRing none{nullptr, 0, 0};
    delayThrough(&none, y, 2);
    EXPECT_EQ(y[0], 3);
}

// The song runs 31 frames ahead and the clicks wait 31 frames in the output
// ring: a one-bar count-in at 120 bpm before a start at host time T clicks at
// T - 2, T - 1.5, T - 1 and T - 0.5 s, with or without the latency.
TEST(EngineCompensation, CountInClicksStayOnTheirFrames) {
    Preferences saved;
    copyPreferences(&saved);
    Preferences prefs = saved;
    prefs.clickSound = 1;  // woodblock: its first sample is already a noise burst
    prefs.clickVolume = 100;
    prefs.countInClick = 1;
    applyPreferences(&prefs);
    for (int withClipper = 0; withClipper < 2; ++withClipper) {
        SCOPED_TRACE(withClipper);
        TwoTracks t;
        t.m.rig.tempo(0, 120);
        t.m.rig.meter(0, 4, 4);
        t.beginEither(withClipper);
        EXPECT_EQ(t.m.rig.engine.appliedLatency.load(), withClipper ? 31u : 0u);
        const uint64_t first = t.m.rig.frame;
        t.m.rig.keep = true;
        t.m.rig.engine.play(0.0, double(first + 24000) / 48000.0 + 2.0, 1);
        t.m.rig.run(4 * 24000 + 1000);
        std::vector<uint64_t> got;
        uint64_t quiet = 200;
        for (uint64_t f = 0; f < t.m.rig.all.size() / 2; ++f) {
            const bool sound = t.m.rig.all[2 * f] != 0.0f;
            if (sound && quiet >= 200) got.push_back(f);
            quiet = sound ? 0 : quiet + 1;
        }
        ASSERT_EQ(got.size(), 4u);
        for (uint64_t k = 0; k < 4; ++k) EXPECT_EQ(got[k], 24000 + 24000 * k) << k;
    }
    applyPreferences(&saved);
}

// A recording placed at 0.5 s starts on frame 24,000 after a seek to 0,
// whether or not a latent track makes the song render ahead.
TEST(EngineCompensation, RecordingsStayOnTheirFrames) {
    std::vector<float> samples(2 * 4800, 0.25f);
    for (int withClipper = 0; withClipper < 2; ++withClipper) {
        SCOPED_TRACE(withClipper);
        TwoTracks t;
        t.beginEither(withClipper);
        EXPECT_EQ(t.m.rig.engine.appliedLatency.load(), withClipper ? 31u : 0u);
        Performance* p = buildPerformance(&t.m.rig.song.d, nullptr, 50, nullptr);
        ASSERT_NE(p, nullptr);
        RecordingPlay r{};
        r.samples = samples.data();
        r.frames = 4800;
        r.sampleRate = 48000;
        r.offsetSeconds = 0.5;
        r.gain = 1.0f;
        r.straight = 1;
        p->recordings.push(r);
        p->songEndSeconds = 10.0;
        Performance::free(t.m.rig.engine.mailbox.exchange(p));
        t.m.rig.run(kMixFrames);
        t.m.rig.engine.seek(0.0);
        t.m.rig.keep = true;
        t.m.rig.run(30000);
        int64_t onset = -1;
        for (uint64_t f = 0; f < t.m.rig.all.size() / 2 && onset < 0; ++f)
            if (t.m.rig.all[2 * f] != 0.0f) onset = int64_t(f);
        EXPECT_EQ(onset, 24000);
    }
}

}  // namespace
}  // namespace kv
