#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "core/audio/engine/EngineMixTesting.h"
#include "core/audio/input/LiveInput.h"
#include "tests/support/GuardAllocator.h"

// The live input heard on the chosen track: the capture's frames come out of
// the track's channel through its graph and the clip player's channel mix,
// worked out by hand; the reading starts again near the newest frames after
// a stall.

namespace kv {
namespace {

constexpr uint32_t kBlock = 256;

// The clip player's pan law: gain x cos(a) x 1.41421 left, x sin(a) right, a = (pan + 1) x pi / 4.
void handPan(float gain, float pan, float* left, float* right) {
    const double a = (double(pan) + 1.0) * 0.785398;
    *left = float(gain * std::cos(a) * 1.41421);
    *right = float(gain * std::sin(a) * 1.41421);
}

struct LiveRig {
    MixRig m;
    LiveInput* input = liveInput();

    LiveRig() { m.rig.song.strings(0); }  // the mix rig's guitar comes first

    uint32_t audioTrack(uint8_t volume, int8_t pan) {
        Track t;
        m.rig.song.d.makeAudioTrack(&t, "Input");
        t.volume = volume;
        t.pan = pan;
        putRow(&m.rig.song.d, kRecordTrack, t);
        return t.id;
    }
    void begin(uint32_t block = kBlock, Allocator* a = nullptr) {
        resetLiveInput(input);
        m.begin(a, block);
    }
    uint8_t channelOf(uint32_t trackId) const {
        const Performance* p = m.rig.engine.performance;
        for (uint32_t i = 0; i < p->tracks.count; ++i)
            if (p->tracks.data[i].trackId == int32_t(trackId)) return p->tracks.data[i].channel;
        return 0xFF;
    }
    uint32_t entryOf(uint32_t trackId) const {
        const Performance* p = m.rig.engine.performance;
        for (uint32_t i = 0; i < p->tracks.count; ++i)
            if (p->tracks.data[i].trackId == int32_t(trackId)) return i;
        return ~0u;
    }
    // Mono frames pushed as the capture thread would, at 48 kHz.
    void push(const std::vector<float>& frames) {
        input->push(frames.data(), uint32_t(frames.size()), 1, 0.0, 48000.0);
    }
    void pushLevel(float level, uint32_t frames) { push(std::vector<float>(frames, level)); }
    // Chooses the track (0 none) and lets the command arrive with an empty block.
    void choose(uint32_t trackId) {
        ASSERT_NE(m.rig.engine.setLiveInputTrack(uint16_t(trackId)), 0u);
        m.rig.run(kBlock);
    }
};

// A constant level on the chosen track, through no graph or through a
// two-bit crusher (0.3 comes out as 0.5), then the track's volume and pan.
TEST(EngineLiveInput, HeardOnTheChosenTrackThroughItsGraphAndMix) {
    struct Case {
        const char* why;
        bool crusher;
        uint8_t volume;
        int8_t pan;
        float level;
        float graphOut;  // what the graph makes of the level
    };
    const Case cases[] = {
        {"dry, full volume, centre: the level itself", false, 100, 0, 0.25f, 0.25f},
        {"two-bit crusher, volume 50, pan -32", true, 50, -32, 0.3f, 0.5f},
        {"dry, volume 80, hard left", false, 80, -64, 0.4f, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LiveRig r;
        const uint32_t track = r.audioTrack(c.volume, c.pan);
        if (c.crusher) r.m.crusherChain(track);
        r.begin();
        if (c.crusher) {
            ASSERT_NE(r.m.rig.engine.graphs[r.channelOf(track)], nullptr);
        }
        r.choose(track);
        // Frames captured before the choice are never heard.
        EXPECT_FLOAT_EQ(r.m.left(kBlock - 1), 0.0f);
        r.pushLevel(c.level, kBlock);
        r.m.rig.run(kBlock);
        const float gain = float(c.volume) / 100.0f * float(c.volume) / 100.0f;
        float hl, hr;
        handPan(gain, float(c.pan) / 64.0f, &hl, &hr);
        for (uint32_t i : {0u, 100u, kBlock - 1}) {
            EXPECT_NEAR(r.m.left(i), c.graphOut * hl, 1e-5) << i;
            EXPECT_NEAR(r.m.right(i), c.graphOut * hr, 1e-5) << i;
        }
        // Nothing new captured: silence, not the same frames again.
        r.m.rig.run(kBlock);
        EXPECT_FLOAT_EQ(r.m.left(10), 0.0f);
    }
}

// A send of the chosen track takes the input to a bus as any channel's
// sound: the track's own signal plus the send at level 50 (0.25) through a
// bus at pan 0.5 (left x 0.5, right x 1).
TEST(EngineLiveInput, GoesThroughTheTracksSends) {
    LiveRig r;
    const uint32_t track = r.audioTrack(100, 0);
    Bus bus{};
    bus.id = r.m.rig.song.d.takeNextId();
    std::strcpy(bus.name, "Room");
    bus.volume = 100;
    bus.pan = 32;
    putRow(&r.m.rig.song.d, kRecordBus, bus);
    Send send{r.m.rig.song.d.takeNextId(), track, bus.id, 50, {}};
    putRow(&r.m.rig.song.d, kRecordSend, send);
    r.begin();
    ASSERT_EQ(r.m.rig.engine.performance->channelsWithSends, 1u << r.channelOf(track));
    r.choose(track);
    r.pushLevel(0.2f, kBlock);
    r.m.rig.run(kBlock);
    float unit, unused;
    handPan(1.0f, 0.0f, &unit, &unused);
    const float own = 0.2f * unit;
    EXPECT_NEAR(r.m.left(9), own + 0.25f * own * 0.5f, 1e-6);
    EXPECT_NEAR(r.m.right(9), own + 0.25f * own, 1e-6);
}

// Only the chosen track hears the input; choosing none or another track
// moves it, and an offline engine never reads it.
TEST(EngineLiveInput, OnlyWhileTheTrackIsChosen) {
    LiveRig r;
    const uint32_t a = r.audioTrack(100, -64), b = r.audioTrack(100, 63);
    r.begin();
    AudioEngine& e = r.m.rig.engine;
    ASSERT_NE(r.channelOf(a), r.channelOf(b));
    auto heard = [&](uint32_t track) {
        float l, h;
        e.trackPeak(r.entryOf(track), &l, &h);
        return std::max(l, h);
    };
    heard(a), heard(b);  // meters start from zero

    r.choose(a);
    r.pushLevel(0.2f, kBlock);
    r.m.rig.run(kBlock);
    EXPECT_GT(r.m.left(5), 0.2f);  // hard left: 0.2 x 1.41421
    EXPECT_NEAR(r.m.right(5), 0.0f, 1e-6);
    EXPECT_GT(heard(a), 0.2f);
    EXPECT_EQ(heard(b), 0.0f);

    // From a to b directly: b hears from where a stopped, nothing is lost.
    r.choose(b);
    r.pushLevel(0.2f, kBlock);
    r.m.rig.run(kBlock);
    float hl, hr;
    handPan(1.0f, 63.0f / 64.0f, &hl, &hr);
    EXPECT_NEAR(r.m.left(5), 0.2f * hl, 1e-6);
    EXPECT_NEAR(r.m.right(5), 0.2f * hr, 1e-6);
    EXPECT_EQ(heard(a), 0.0f);
    EXPECT_GT(heard(b), 0.2f);

    r.choose(0);
    r.pushLevel(0.2f, kBlock);
    r.m.rig.run(kBlock);
    EXPECT_FLOAT_EQ(r.m.left(5), 0.0f);
    EXPECT_FLOAT_EQ(r.m.right(5), 0.0f);

    // A track the song does not have hears nothing and breaks nothing.
    r.choose(60000);
    r.pushLevel(0.2f, kBlock);
    r.m.rig.run(kBlock);
    EXPECT_FLOAT_EQ(r.m.left(5), 0.0f);
    EXPECT_FLOAT_EQ(r.m.right(5), 0.0f);
    r.choose(0);

    e.offline = 1;
    r.choose(a);
    r.pushLevel(0.2f, kBlock);
    r.m.rig.run(kBlock);
    EXPECT_FLOAT_EQ(r.m.left(5), 0.0f);
    EXPECT_EQ(e.liveInputReadFrame, 4u * kBlock);  // where a was chosen: nothing was read
}

// Frame values that name their frame, so the frames heard can be told apart.
float frameValue(uint64_t frame) { return float(frame % 4096) / 8192.0f; }

std::vector<float> framesFrom(uint64_t first, uint32_t count) {
    std::vector<float> v(count);
    for (uint32_t i = 0; i < count; ++i) v[i] = frameValue(first + i);
    return v;
}

// Falling more than 4n + 2048 frames behind restarts n + 256 frames behind
// the newest frame; a history that went back restarts too.
TEST(EngineLiveInput, ResynchronisesAfterAnOverrun) {
    LiveRig r;
    const uint32_t track = r.audioTrack(100, 0);
    r.begin();
    AudioEngine& e = r.m.rig.engine;
    float unit, unused;
    handPan(1.0f, 0.0f, &unit, &unused);
    r.choose(track);
    const uint64_t start = r.input->framesWritten.load();
    EXPECT_EQ(e.liveInputReadFrame, start);

    // 3,072 frames behind (4n + 2048 exactly): still read in order.
    r.push(framesFrom(start, 4 * kBlock + 2048));
    r.m.rig.run(kBlock);
    EXPECT_EQ(e.liveInputReadFrame, start + kBlock);
    EXPECT_NEAR(r.m.left(0), frameValue(start) * unit, 1e-6);

    // One frame more than that: the block restarts n + 256 frames behind.
    const uint64_t w0 = r.input->framesWritten.load();
    r.push(framesFrom(w0, 2 * kBlock + 1));
    const uint64_t w = r.input->framesWritten.load();
    ASSERT_GT(w - e.liveInputReadFrame, 4u * kBlock + 2048);
    r.m.rig.run(kBlock);
    for (uint32_t i : {0u, 77u, kBlock - 1})
        EXPECT_NEAR(r.m.left(i), frameValue(w - kBlock - 256 + i) * unit, 1e-6) << i;
    EXPECT_EQ(e.liveInputReadFrame, w - 256);

    // The history starts over (a new device): the read restarts at its start.
    resetLiveInput(r.input);
    r.push(framesFrom(0, 100));
    r.m.rig.run(kBlock);
    EXPECT_EQ(e.liveInputReadFrame, 100u);
    EXPECT_NEAR(r.m.left(42), frameValue(42) * unit, 1e-6);
    EXPECT_FLOAT_EQ(r.m.left(100), 0.0f);  // the rest of the block is silence
}

// Reading the input, playing it through a graph and mixing it never
// allocates; a stopped engine keeps rendering for it.
TEST(EngineLiveInput, TheRenderCallNeverAllocates) {
    GuardAllocator guard;
    LiveRig r;
    const uint32_t track = r.audioTrack(90, 20);
    r.m.crusherChain(track);
    r.begin(kBlock, guard.get());
    r.choose(track);
    float expected = 0.0f;
    for (int b = 0; b < 400; ++b) {
        // Enough silent blocks pass to let a stopped engine idle, were it not for the input.
        if (b % 50 == 49) r.pushLevel(0.3f, kBlock);
        guard.arm();
        r.m.rig.run(kBlock);
        EXPECT_EQ(guard.disarm(), 0u) << b;
        if (b % 50 == 49) expected = std::max(expected, std::fabs(r.m.left(0)));
    }
    EXPECT_GT(expected, 0.1f);
    EXPECT_EQ(r.m.rig.engine.skippedFrames, 0u);
}

// A capture thread pushes a known level while the audio thread renders:
// every frame heard is that level through the track's mix, or silence.
TEST(EngineThreads, LiveInputFromACaptureThread) {
    LiveRig r;
    const uint32_t track = r.audioTrack(100, 0);
    r.begin();
    r.choose(track);
    float unit, unused;
    handPan(1.0f, 0.0f, &unit, &unused);
    std::atomic<bool> done{false};
    std::thread capture([&] {
        const std::vector<float> block(64, 0.25f);
        while (!done.load()) {
            r.input->push(block.data(), 64, 1, 0.0, 48000.0);
            std::this_thread::yield();
        }
    });
    uint64_t heardFrames = 0, oddFrames = 0;
    for (int b = 0; b < 4000 && heardFrames < 48000; ++b) {
        r.m.rig.run(kBlock);
        for (uint32_t i = 0; i < kBlock; ++i) {
            const float v = r.m.left(i);
            if (std::fabs(v - 0.25f * unit) < 1e-5f) ++heardFrames;
            else if (v != 0.0f) ++oddFrames;
        }
    }
    done = true;
    capture.join();
    EXPECT_GT(heardFrames, 0u);
    EXPECT_EQ(oddFrames, 0u);
}

}  // namespace
}  // namespace kv
