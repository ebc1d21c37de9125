#include "core/audio/effects/Modulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/audio/engine/EngineTransport.h"
#include "tests/support/EffectBlocks.h"

namespace kv {
namespace {

constexpr double kRate = 48000;

TEST(SyncedLfo, SyncedRateFollowsTheTransportTempo) {
    SyncedLfo lfo{};
    EngineTransport t{0, 120, 1, 0};
    // "1 Bar" is four quarter notes: at 120 a minute, half a cycle a second.
    EXPECT_DOUBLE_EQ(syncedLfoIncrement(&lfo, &t, 3, 7, 48000) * 48000, 0.5f);
    t.tempo = 60;  // half speed halves the transport's tempo
    EXPECT_DOUBLE_EQ(syncedLfoIncrement(&lfo, &t, 3, 7, 48000) * 48000, 0.25f);
    // No transport yet, or a tempo not above 1: taken as 120.
    EXPECT_DOUBLE_EQ(syncedLfoIncrement(&lfo, nullptr, 3, 7, 48000) * 48000, 0.5f);
    t.tempo = 0.5;
    EXPECT_DOUBLE_EQ(syncedLfoIncrement(&lfo, &t, 3, 7, 48000) * 48000, 0.5f);
    // 1/16T: a sixth of a quarter note, 12 cycles a second at 120.
    EXPECT_DOUBLE_EQ(syncedLfoIncrement(&lfo, nullptr, 9, 7, 48000) * 48000, 12.0f);
    // Off: the rate in hertz.
    EXPECT_DOUBLE_EQ(syncedLfoIncrement(&lfo, &t, 0, 7, 48000) * 48000, 7.0f);
}

TEST(SyncedLfo, PhaseAlignsToTheBarWhenPlaybackStartsOrJumps) {
    SyncedLfo lfo{};
    EngineTransport t{6, 120, 1, 1};
    const double step = syncedLfoIncrement(&lfo, &t, 3, 1, 48000);
    EXPECT_DOUBLE_EQ(lfo.phase, 0.5);  // quarter note 6 is half way through bar 2
    for (int i = 0; i < 4800; ++i) advanceSyncedLfo(&lfo, step);
    t.positionBeats = 6.2;  // the same generation: free-running
    syncedLfoIncrement(&lfo, &t, 3, 1, 48000);
    EXPECT_NEAR(lfo.phase, 0.55, 1e-9);
    t.generation = 2;
    t.positionBeats = 13;  // a jump: 13 / 4 = 3.25 bars
    syncedLfoIncrement(&lfo, &t, 3, 1, 48000);
    EXPECT_DOUBLE_EQ(lfo.phase, 0.25);
    t.generation = 3;
    t.playing = 0;  // stopped: no realignment
    t.positionBeats = 0;
    syncedLfoIncrement(&lfo, &t, 3, 1, 48000);
    EXPECT_DOUBLE_EQ(lfo.phase, 0.25);
}

// Free running between jumps, the phase stays on the bar: a minute of "4
// Bars" at 60 a minute (15/16 of a cycle) lands where the song is.
TEST(SyncedLfo, FreeRunningPhaseDoesNotDriftOffTheBar) {
    SyncedLfo lfo{};
    EngineTransport t{0, 60, 1, 1};
    const double step = syncedLfoIncrement(&lfo, &t, 1, 1, 48000);
    for (int i = 0; i < 48000 * 60; ++i) advanceSyncedLfo(&lfo, step);
    EXPECT_NEAR(lfo.phase, 60.0 / 16 - 3, 1e-6);
}

// At the top of its sweep a centre of 5000 Hz at full depth (two octaves)
// reaches 20000 Hz at 48 kHz but stops at 0.45 x 44.1 kHz = 19845 Hz. The
// first output of an impulse through four all-pass stages is a^4, with
// a = (t - 1) / (t + 1), t = tan(pi f / rate).
TEST(Phaser, SweepTopIsHeldBelowNyquist) {
    struct Case {
        double rate, top;
    };
    for (const Case c : {Case{48000, 20000}, Case{44100, 19845}}) {
        const float params[8] = {1, 3, 100, 5000, 0, 0, 0, 100};
        Processor* p = Phaser::create(nullptr, c.rate, params);
        EngineTransport t{1, 120, 1, 1};  // quarter note 1 of a bar: the top of the sine
        p->transport = &t;
        std::vector<float> l(128, 0.0f), r = l;
        l[0] = 1;
        runEffectBlocks(p, l, r, 1);
        const double tn = std::tan(M_PI * c.top / c.rate), a = (tn - 1) / (tn + 1);
        EXPECT_NEAR(l[0], std::pow(a, 4), 1e-5) << c.rate;
        p->destroy(p->self);
    }
}

// A sine tremolo at full depth on a constant input shows its gain, 0.5 +
// 0.5 sin(2 pi phase) (2 ms smoothing aside): locked to "1 Bar" at 90 a
// minute, its peaks fall on quarter notes 1, 5, 9 ... of the song.
TEST(Tremolo, SyncedSweepFollowsTheSongsTempoAndPosition) {
    const float params[5] = {0, 5, 3, 100, 0};
    Processor* p = Tremolo::create(nullptr, kRate, params);
    EngineTransport t{0, 90, 1, 1};
    p->transport = &t;
    const double secondsPerBeat = 60.0 / 90;
    std::vector<float> l(size_t(kRate * 8), 1.0f), r = l;
    runEffectBlocks(p, l, r, 2);
    for (int beat : {1, 5, 9}) {  // the last after three cycles of free running
        const size_t at = size_t(beat * secondsPerBeat * kRate);
        size_t best = at - 2000;
        for (size_t i = at - 2000; i < at + 2000; ++i)
            if (l[i] > l[best]) best = i;
        // The smoothing lags the peak by a couple of milliseconds at most.
        EXPECT_NEAR(double(best), double(at), 0.004 * kRate) << "beat " << beat;
        EXPECT_NEAR(l[best], 1.0f, 1e-3);
    }
    // A jump to quarter note 2 (half a bar) starts the next block at the middle of the sweep, falling.
    t.positionBeats = 2;
    t.generation = 2;
    std::vector<float> l2(4800, 1.0f), r2 = l2;
    runEffectBlocks(p, l2, r2, 2);
    EXPECT_NEAR(l2[480], 0.5 - 0.5 * std::sin(2 * M_PI * 480 / (4 * secondsPerBeat * kRate)), 0.02);
    p->destroy(p->self);
}

TEST(Tremolo, SquareAtFullDepthSwitchesBetweenOneAndZeroWithTwoMillisecondEdges) {
    const float params[5] = {0, 10, 0, 100, 2};
    Processor* p = Tremolo::create(nullptr, kRate, params);
    std::vector<float> l(4800, 1.0f), r = l;
    runEffectBlocks(p, l, r, 2);
    // From frame 0 the smoothed value climbs from 0 towards +1; the edge to -1 comes at 50 ms.
    EXPECT_NEAR(l[2399], 1.0f, 1e-5);
    const float c = std::exp(-1.0f / (0.002f * float(kRate)));
    // n frames after the edge the gain is c^n of full (one pole, time constant 2 ms).
    EXPECT_NEAR(l[2400 + 96], std::pow(c, 97.0f), 1e-3);
    EXPECT_NEAR(l[4799], 0.0f, 1e-5);
    p->destroy(p->self);
}

TEST(Tremolo, AutoPanKeepsThePowerOfTheMiddleAndTheSides) {
    const float params[5] = {1, 3, 0, 100, 0};
    Processor* p = Tremolo::create(nullptr, kRate, params);
    std::vector<float> l(48000, 0.5f), r = l;
    runEffectBlocks(p, l, r, 2);
    float lo = 1, hi = 0;
    for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_NEAR(l[i] * l[i] + r[i] * r[i], 0.5f, 1e-5) << i;  // 2 m^2 whatever the angle
        lo = std::min(lo, l[i]);
        hi = std::max(hi, l[i]);
    }
    EXPECT_LT(lo, 0.01f);  // fully right
    EXPECT_GT(hi, 0.70f);  // fully left: sqrt(2) x 0.5
    // A pure side signal is left alone.
    std::vector<float> sl(4800, 0.25f), sr(4800, -0.25f);
    runEffectBlocks(p, sl, sr, 2);
    EXPECT_FLOAT_EQ(sl[100], 0.25f);
    EXPECT_FLOAT_EQ(sr[100], -0.25f);
    // Given one channel, auto-pan is a tremolo.
    std::vector<float> m(48000, 1.0f), unused(48000, 7.0f);
    runEffectBlocks(p, m, unused, 1);
    EXPECT_EQ(unused[1000], 7.0f);
    EXPECT_LT(*std::min_element(m.begin(), m.end()), 0.01f);
    p->destroy(p->self);
}

// Depth 0 holds the delay at a quarter of the base plus one sample; read
// before the write, an echo arrives one frame after that. At -95 % each
// echo comes back inverted at 0.95 of the last (tanh is nearly linear here).
TEST(Flanger, NegativeFeedbackInvertsEachEcho) {
    const float params[7] = {0.25f, 0, 0, 4, -95, 0, 100};
    Processor* p = Flanger::create(nullptr, kRate, params);
    std::vector<float> l(400, 0.0f), r = l;
    l[0] = r[0] = 0.01f;
    runEffectBlocks(p, l, r, 2);
    const size_t gap = size_t(0.25 * 0.004 * kRate) + 2;  // 48 + 1 + 1
    EXPECT_FLOAT_EQ(l[0], 0.005f);                       // dry half
    EXPECT_NEAR(l[gap], 0.01f * 0.6f, 1e-7);
    EXPECT_NEAR(l[2 * gap], std::tanh(-0.95f * 0.01f) * 0.6f, 1e-7);
    EXPECT_NEAR(l[3 * gap], std::tanh(-0.95f * std::tanh(-0.95f * 0.01f)) * 0.6f, 1e-7);
    for (size_t i = 1; i < gap; ++i) EXPECT_EQ(l[i], 0.0f) << i;
    // A loud input stays bounded through the tanh.
    std::vector<float> loud(48000 * 2), loudR(48000 * 2);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = loudR[i] = std::sin(float(i) * 0.05f);
    const float sweep[7] = {5, 0, 100, 10, -95, 100, 100};
    Processor* q = Flanger::create(nullptr, kRate, sweep);
    runEffectBlocks(q, loud, loudR, 2);
    for (float v : loud) ASSERT_LE(std::fabs(v), 0.5f + 2 * 0.6f);
    p->destroy(p->self);
    q->destroy(q->self);
}

TEST(AutoFilter, LoudInputWithNegativeEnvelopeRestsAtTwentyHertz) {
    const float params[9] = {1, 30, 35, 0, 0, 0.5f, 0, 0, -100};
    Processor* p = AutoFilter::create(nullptr, kRate, params);
    std::vector<float> l(4800, 0.9f), r = l;
    runEffectBlocks(p, l, r, 2);
    EXPECT_FLOAT_EQ(static_cast<AutoFilter*>(p->self)->g, std::tan(float(M_PI) * 20 / float(kRate)));
    p->destroy(p->self);
}

// Random shape: one value a cycle, from the seed 20983 (hand-stepped
// through the generator: -0.2638390, 0.0313426, -0.8935755).
TEST(AutoFilter, RandomShapeHoldsOneValueACycleFromItsSeed) {
    const float params[9] = {0, 1000, 0, 0, 2, 10, 0, 5, 0};  // depth 2 octaves: W = 1
    Processor* p = AutoFilter::create(nullptr, kRate, params);
    auto* f = static_cast<AutoFilter*>(p->self);
    auto gOf = [](double v) { return std::tan(M_PI * 1000 * std::exp2(v) / kRate); };
    std::vector<float> l(4800, 0.0f), r = l;  // exactly one cycle at 10 Hz
    runEffectBlocks(p, l, r, 1);
    EXPECT_NEAR(f->g, gOf(0), 1e-6);  // before the first wrap the value is 0
    std::vector<float> l2(256, 0.0f), r2 = l2;
    runEffectBlocks(p, l2, r2, 1);
    EXPECT_NEAR(f->g, gOf(-0.2638390064239502), 1e-6);
    p->reset(p->self);  // the sequence goes on after a reset
    std::vector<float> l3(4800 + 256, 0.0f), r3 = l3;
    runEffectBlocks(p, l3, r3, 1);
    EXPECT_NEAR(f->g, gOf(0.03134262561798096), 1e-6);
    p->destroy(p->self);
}

}  // namespace
}  // namespace kv
