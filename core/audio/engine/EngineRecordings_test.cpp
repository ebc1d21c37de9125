#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "core/audio/engine/EngineTesting.h"
#include "tests/support/GuardAllocator.h"

// Recordings under the transport, checked sample by sample against a ramp
// whose value at every song time is known: frame k of the recording holds
// k / 2^20 on the left and minus that on the right.

namespace kv {
namespace {

struct RecordingRig : EngineRig {
    std::vector<float> samples;
    RecordingPlay r{};

    void begin(double offset, double recordingRate, uint64_t frames, Allocator* a = nullptr) {
        samples.resize(2 * frames);
        for (uint64_t k = 0; k < frames; ++k) {
            samples[2 * k] = float(k) / 1048576.0f;
            samples[2 * k + 1] = -float(k) / 1048576.0f;
        }
        start(48000, 128, a);
        Performance* p = buildPerformance(&song.d, nullptr, 50, nullptr);
        r.samples = samples.data();
        r.frames = frames;
        r.sampleRate = recordingRate;
        r.offsetSeconds = offset;
        r.gain = 0.5f;
        r.straight = 1;
        p->recordings.push(r);
        p->songEndSeconds = 10.0;
        p->loopStartSeconds = 0.25;
        p->loopEndSeconds = 1.25;
        p->loopOn = 1;
        Performance::free(engine.mailbox.exchange(p));
        run(128);
    }
    // What the ramp gives at song time s: linear between frames, silent outside.
    double expected(double s) const {
        const double p = (s - r.offsetSeconds) * r.sampleRate;
        if (p < 0.0 || p >= double(r.frames) - 1.0) return 0.0;
        return p / 1048576.0 * r.gain;
    }
};

// Placed at 0.5 s, a recording of its own rate starts on frame 24,000 and
// ends one frame before its last; at 44.1 kHz it is read between its frames.
// After the loop (0.25 to 1.25 s) wraps, 8 ms (384 frames) fade from the
// sound after the old position into the one at the new with sin and cos.
TEST(EngineRecordings, StraightRecordingsPlaySampleExactThroughSeeksAndWraps) {
    for (double rate : {48000.0, 44100.0}) {
        SCOPED_TRACE(rate);
        RecordingRig rig;
        rig.begin(0.5, rate, uint64_t(rate * 0.6));
        rig.engine.seek(0.0);
        rig.keep = true;
        rig.run(48000 * 2);
        auto left = [&](uint64_t f) { return double(rig.all[2 * f]); };
        auto right = [&](uint64_t f) { return double(rig.all[2 * f + 1]); };
        for (uint64_t f = 0; f < 60000; ++f) {
            const double want = rig.expected(double(f) / 48000);
            ASSERT_NEAR(left(f), want, 1e-6) << f;
            ASSERT_NEAR(right(f), -want, 1e-6) << f;
        }
        EXPECT_EQ(left(23999), 0.0);
        EXPECT_GT(left(24001), 0.0);
        // The wrap at frame 60,000: from 1.25 s (past the recording, silent)
        // back to 0.25 s (before it, silent) - so the fade meets only silence.
        for (uint64_t f = 60000; f < 72000; ++f) ASSERT_EQ(left(f), 0.0) << f;
        for (uint64_t f = 72000; f < 96000; ++f)
            ASSERT_NEAR(left(f), rig.expected(double(f - 60000 + 12000) / 48000), 1e-6) << f;

        // A seek into the middle plays from there on its first frame.
        rig.all.clear();
        rig.engine.seek(0.7);
        rig.run(4800);
        for (uint64_t f = 0; f < 4800; ++f) ASSERT_NEAR(left(f), rig.expected(0.7 + double(f) / 48000), 1e-6) << f;
    }
}

// A loop that wraps from inside the recording to inside it again blends the
// two positions over 384 frames with the equal-power weights.
TEST(EngineRecordings, LoopWrapsCrossFadeWithEqualPower) {
    RecordingRig rig;
    rig.begin(0.0, 48000, 48000 * 2);
    rig.engine.seek(1.0);
    rig.keep = true;
    rig.run(24000);  // 1.0 to 1.25 s, then the wrap to 0.25 s
    rig.run(1000);
    const double fade = 384;
    for (uint64_t j = 0; j < 600; ++j) {
        const double now = rig.expected(0.25 + double(j) / 48000);
        const double old = rig.expected(1.25 + double(j) / 48000);
        double want = now;
        if (j < 384) {
            const double v = double(j) / fade * std::numbers::pi / 2;
            want = now * std::sin(v) + old * std::cos(v);
        }
        ASSERT_NEAR(rig.all[2 * (12000 + j)], want, 2e-6) << j;
    }
}

// Muted recordings, ones past their end and broken entries stay silent, and
// the render call never allocates.
TEST(EngineRecordings, SilentCasesAndNoAllocation) {
    GuardAllocator guard;
    RecordingRig rig;
    rig.begin(9.9, 48000, 48000, guard.get());
    rig.engine.seek(0.0);
    guard.arm();
    rig.keep = false;
    rig.run(48000 * 12);
    EXPECT_EQ(guard.disarm(), 0u);
    RecordingRig muted;
    muted.begin(0.0, 48000, 4);
    Performance* p = buildPerformance(&muted.song.d, nullptr, 51, nullptr);
    RecordingPlay broken = muted.r;
    broken.gain = 0.0f;
    p->recordings.push(broken);
    broken.gain = 1.0f;
    broken.frames = 1;
    p->recordings.push(broken);
    broken.sampleRate = 0.0;
    broken.frames = 4;
    p->recordings.push(broken);
    p->songEndSeconds = 1.0;
    Performance::free(muted.engine.mailbox.exchange(p));
    muted.engine.seek(0.0);
    muted.keep = true;
    muted.run(4800);
    for (float x : muted.all) ASSERT_EQ(x, 0.0f);
}

// Zero crossings upward per second over frames [from, to) of the left channel.
double frequencyOf(const std::vector<float>& all, uint64_t from, uint64_t to) {
    uint32_t ups = 0;
    for (uint64_t f = from + 1; f < to; ++f) ups += all[2 * (f - 1)] < 0.0f && all[2 * f] >= 0.0f;
    return double(ups) * 48000.0 / double(to - from);
}

double rmsOf(const std::vector<float>& all, uint64_t from, uint64_t to) {
    double sum = 0;
    for (uint64_t f = from; f < to; ++f) sum += double(all[2 * f]) * all[2 * f];
    return std::sqrt(sum / double(to - from));
}

// A 1 kHz sine of amplitude 0.5 at gain 0.8, placed at `offset` song seconds
// and mapped through one time point of slope 1, played at a speed and key.
struct StretchRig : EngineRig {
    static constexpr double kAmplitude = 0.5;
    static constexpr float kGain = 0.8f;
    std::vector<float> sine;

    void begin(double speed, int8_t key, double offset, uint64_t frames, double loopFrom, double loopTo,
               Allocator* a = nullptr) {
        sine.resize(2 * frames);
        for (uint64_t k = 0; k < frames; ++k)
            sine[2 * k] = sine[2 * k + 1] =
                float(kAmplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * double(k) / 48000));
        start(48000, 128, a);
        Performance* p = buildPerformance(&song.d, nullptr, 50, nullptr);
        RecordingPlay r{};
        r.samples = sine.data();
        r.frames = frames;
        r.sampleRate = 48000;
        r.offsetSeconds = offset;
        r.gain = kGain;
        r.straight = 1;
        r.pointCount = 1;
        r.slopeBefore = r.slopeAfter = 1.0;
        p->recordings.push(r);
        p->recordingPoints.push(TimePoint{offset, 0.0});
        p->songEndSeconds = 10.0;
        p->loopStartSeconds = loopFrom;
        p->loopEndSeconds = loopTo;
        p->loopOn = loopTo > loopFrom;
        p->keyShift = key;
        engine.setSpeed(speed);
        engine.speed = speed;
        engine.makeRecordingStretchers(p);
        ASSERT_EQ(engine.recordingStretcherCount.load(), 1u);
        Performance::free(engine.mailbox.exchange(p));
        run(128);
        keep = true;
    }
};

// The sine's RMS, amplitude / sqrt 2, times the recording's gain: 0.2828.
const double kStretchedLevel = StretchRig::kAmplitude / std::sqrt(2.0) * StretchRig::kGain;
// The stretcher on its own holds a steady sine's level within 7 % at these speeds.
constexpr double kStretchTolerance = 0.07;

struct StretchCase {
    double speed;
    int8_t key;
    double hz;  // what comes out
};
const StretchCase kStretchCases[] = {{0.5, 0, 1000.0}, {1.0, 12, 2000.0}, {2.0, 0, 1000.0}};

// Every 2,400-frame window of [from, to) that no skipped range touches holds
// the stretched level on both channels.
void expectLevelInWindows(const std::vector<float>& all, uint64_t from, uint64_t to,
                          std::initializer_list<std::pair<uint64_t, uint64_t>> skip = {}) {
    for (uint64_t w = from; w + 2400 <= to; w += 2400) {
        bool skipped = false;
        for (auto [a, b] : skip) skipped = skipped || (w < b && w + 2400 > a);
        if (skipped) continue;
        EXPECT_NEAR(rmsOf(all, w, w + 2400) / kStretchedLevel, 1.0, kStretchTolerance) << "window at " << w;
        double right = 0;
        for (uint64_t f = w; f < w + 2400; ++f) right += double(all[2 * f + 1]) * all[2 * f + 1];
        EXPECT_NEAR(std::sqrt(right / 2400) / kStretchedLevel, 1.0, kStretchTolerance) << "right, window at " << w;
    }
}

// Away from speed 1, or with a key shift, a one-second 1 kHz recording goes
// through its stretcher: it keeps its pitch (or moves by the shift), starts
// when the song reaches it (0.5 s of song time) and lasts 1 / speed seconds,
// at the level of its samples times its gain throughout. The render call
// never allocates.
TEST(EngineRecordings, StretchedRecordingsKeepPitchLevelAndTiming) {
    const uint64_t frames = 48000;
    for (const StretchCase& c : kStretchCases) {
        SCOPED_TRACE(c.speed);
        GuardAllocator guard;
        StretchRig rig;
        rig.begin(c.speed, c.key, 0.5, frames, 0.0, 0.0, guard.get());
        rig.engine.seek(0.0);
        const uint64_t onset = uint64_t(0.5 / c.speed * 48000);
        const uint64_t length = uint64_t(double(frames) / c.speed);
        guard.arm();
        rig.run(onset + length + 9600);
        EXPECT_EQ(guard.disarm(), 0u);
        // The stretcher's 0.12 s analysis blocks smear the edges by up to a block.
        EXPECT_LT(rmsOf(rig.all, 0, onset - 6000), 1e-2);
        EXPECT_NEAR(frequencyOf(rig.all, onset + 6000, onset + length - 6000), c.hz, c.hz * 0.01);
        expectLevelInWindows(rig.all, onset + 6000, onset + length - 6000);
        EXPECT_LT(rmsOf(rig.all, onset + length + 6000, onset + length + 9600), 1e-2);
    }
}

// A stretched recording under a loop (0.25 to 1.25 s) plays on through two
// wraps and a seek at its level. The sine repeats whole cycles over the
// loop, so the wrap's equal-power fade of two copies in phase swells to
// sqrt 2 at its middle; only the windows near the wrap and the first 50 ms
// after a seek, where the stretcher settles, are left out.
TEST(EngineRecordings, StretchedRecordingsKeepTheirLevelThroughLoopWrapsAndSeeks) {
    for (const StretchCase& c : kStretchCases) {
        SCOPED_TRACE(c.speed);
        StretchRig rig;
        rig.begin(c.speed, c.key, 0.0, 48000 * 3, 0.25, 1.25);
        rig.engine.seek(0.0);
        const uint64_t pass = uint64_t(1.0 / c.speed * 48000);  // output frames of one loop pass
        const uint64_t first = uint64_t(1.25 / c.speed * 48000);
        rig.run(first + 2 * pass);
        const uint64_t near = 4800;
        EXPECT_NEAR(frequencyOf(rig.all, 4800, first + 2 * pass), c.hz, c.hz * 0.01);
        expectLevelInWindows(rig.all, 4800, first + 2 * pass,
                             {{first - near, first + near}, {first + pass - near, first + pass + near}});

        rig.all.clear();
        rig.engine.seek(0.6);
        rig.run(pass / 2);
        EXPECT_NEAR(frequencyOf(rig.all, 2400, pass / 2), c.hz, c.hz * 0.01);
        expectLevelInWindows(rig.all, 2400, pass / 2);
    }
}

}  // namespace
}  // namespace kv
