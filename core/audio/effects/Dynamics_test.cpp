#include "core/audio/effects/Dynamics.h"
#include "tests/support/EffectBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kv {
namespace {

constexpr double kRate = 48000;

double db(double x) { return 20 * std::log10(x); }

// Settled on a steady level the compressor's gain is the knee curve by hand:
// over = level - threshold; no reduction below -3 dB, (1 - 1/ratio) x over
// above +3 dB, (1 - 1/ratio) (over + 3)^2 / 12 between.
TEST(BusCompressor, SettledGainFollowsTheKneeCurve) {
    struct Case {
        float threshold, ratio, makeup, levelDb, reductionDb;
    };
    const Case cases[] = {
        {-20, 4, 0, -10, 7.5f},          // 10 dB over at 4:1
        {-20, 4, 0, -20, 0.5625f},       // at the threshold: 0.75 x 9 / 12
        {-20, 4, 0, -21.5f, 0.140625f},  // inside the knee: 0.75 x 1.5^2 / 12
        {-20, 4, 0, -23, 0},             // below the knee
        {-14, 2, 0, -14, 0.375f},        // ratio 2 at the threshold
        {-14, 2, 0, -11, 1.5f},          // 3 dB over
        {-14, 2, 0, -17, 0},             // 3 dB under
        {-30, 1, 6, -6, 0},              // ratio 1: makeup only
        {-40, 10, 3, -4, 32.4f},         // 36 dB over at 10:1, 3 dB makeup
    };
    for (const Case& c : cases) {
        const float params[6] = {c.threshold, c.ratio, 0.1f, 20, c.makeup, 0};
        Processor* p = BusCompressor::create(nullptr, kRate, params);
        const float level = float(std::pow(10.0, c.levelDb / 20));
        std::vector<float> l(24000, level), r(24000, -level);
        runEffectBlocks(p, l, r, 2);
        EXPECT_NEAR(p->reduction(p->self), c.reductionDb, 1e-3) << c.levelDb << " over " << c.threshold;
        EXPECT_NEAR(db(l.back()), c.levelDb - c.reductionDb + c.makeup, 1e-3) << c.levelDb << " over " << c.threshold;
        EXPECT_NEAR(r.back(), -l.back(), 1e-7);  // linked
        p->destroy(p->self);
    }
}

TEST(BusCompressor, AttackReachesTwoThirdsOfTheWayInItsTime) {
    const float params[6] = {-20, 4, 10, 1000, 0, 0};
    Processor* p = BusCompressor::create(nullptr, kRate, params);
    std::vector<float> l(480, 0.316227766f), r = l;  // -10 dB: target 7.5 dB
    runEffectBlocks(p, l, r, 2);
    EXPECT_NEAR(p->reduction(p->self), 7.5 * (1 - std::exp(-1.0)), 0.01);
    p->destroy(p->self);
}

TEST(BusCompressor, CeilingHoldsAFullScalePeakInTheSameFrame) {
    const float params[6] = {0, 1, 10, 150, 12, -0.5f};
    Processor* p = BusCompressor::create(nullptr, kRate, params);
    std::vector<float> l = {1.0f, 0.01f}, r = {0.5f, 0.0f};
    runEffectBlocks(p, l, r, 2);
    EXPECT_FLOAT_EQ(l[0], float(std::pow(10.0, -0.5 / 20)));  // about 0.944
    EXPECT_EQ(p->reduction(p->self), 0.0f);                     // the limiter is not metered
    p->destroy(p->self);
}

// Attack 3 ms, hold 20 ms, release 220 ms at 48 kHz: A = 145, H = 1105 and
// E = 11666 frames.
TEST(Duck, EnvelopeByHand) {
    const float params[6] = {12, 0, 70, 3, 20, 220};
    Processor* p = Duck::create(nullptr, kRate, params);
    p->keyNote(p->self, 12, 255, 1.0f);
    std::vector<float> l(12000, 1.0f), r = l;
    runEffectBlocks(p, l, r, 2);
    // Attack: each frame moves n / A of the way to 0.3.
    float g = 1;
    for (uint32_t n = 0; n < 145; ++n) {
        g += (0.3f - g) * float(n) / 145;
        ASSERT_FLOAT_EQ(l[n], g) << n;
    }
    for (uint32_t n = 145; n <= 1105; ++n) ASSERT_FLOAT_EQ(l[n], 0.3f) << n;
    const uint32_t mid = 1105 + 10561 / 2;
    EXPECT_NEAR(l[mid], 0.3 + 0.7 * (0.5 - 0.5 * std::cos(M_PI * (mid - 1105) / 10561.0)), 1e-6);
    EXPECT_LT(l[11500], 1.0f);
    EXPECT_EQ(l[11666], 1.0f);
    EXPECT_EQ(r, l);
    p->destroy(p->self);
}

TEST(Duck, ReductionAtTheBottomAndVelocityScale) {
    const float params[6] = {12, 0, 70, 3, 20, 220};
    Processor* p = Duck::create(nullptr, kRate, params);
    p->keyNote(p->self, 12, 255, 1.0f);
    std::vector<float> l(600, 1.0f), r = l;
    runEffectBlocks(p, l, r, 1);
    EXPECT_NEAR(p->reduction(p->self), 10.457, 0.01);  // -20 log10 0.3
    // Velocity 0.4 scales the depth by 0.75 + 0.25 x 0.4.
    p->keyNote(p->self, 12, 255, 0.4f);
    std::vector<float> l2(600, 1.0f), r2 = l2;
    runEffectBlocks(p, l2, r2, 1);
    EXPECT_FLOAT_EQ(l2.back(), 1 - 0.7f * 0.85f);
    p->destroy(p->self);
}

TEST(Duck, ListensOnlyToItsKeyTrackAndKicksWhenAsked) {
    struct Case {
        float key, notes;
        uint32_t track;
        uint8_t piece;
        bool ducks;
    };
    const Case cases[] = {
        {12, 0, 12, 255, true},  {12, 0, 13, 255, false}, {0, 0, 0, 255, false},
        {12, 1, 12, 255, false},  // "Kicks Only" on a track that is not a drum track
        {12, 1, 12, 38, false},   // a snare
        {12, 1, 12, 7, true},     // the kick
    };
    for (const Case& c : cases) {
        const float params[6] = {c.key, c.notes, 70, 3, 20, 220};
        Processor* p = Duck::create(nullptr, kRate, params);
        p->keyNote(p->self, c.track, c.piece, 1.0f);
        std::vector<float> l(600, 1.0f), r = l;
        runEffectBlocks(p, l, r, 2);
        EXPECT_EQ(l.back() < 1.0f, c.ducks) << c.track << " piece " << int(c.piece);
        p->destroy(p->self);
    }
}

// A note in the middle of the release starts the attack again from the gain
// reached, not from 1.
TEST(Duck, NoteDuringTheReleaseRestartsFromTheCurrentGain) {
    const float params[6] = {12, 0, 70, 3, 20, 220};
    Processor* p = Duck::create(nullptr, kRate, params);
    p->keyNote(p->self, 12, 255, 1.0f);
    std::vector<float> l(6000, 1.0f), r = l;
    runEffectBlocks(p, l, r, 1);
    const float reached = l.back();
    ASSERT_GT(reached, 0.3f);
    ASSERT_LT(reached, 1.0f);
    p->keyNote(p->self, 12, 255, 1.0f);
    std::vector<float> l2(3, 1.0f), r2 = l2;
    runEffectBlocks(p, l2, r2, 1);
    EXPECT_FLOAT_EQ(l2[0], reached);  // n = 0 moves no part of the way
    EXPECT_FLOAT_EQ(l2[1], reached + (0.3f - reached) / 145);
    p->destroy(p->self);
}

TEST(Duck, EnvelopeRunsWithoutChannels) {
    const float params[6] = {12, 0, 70, 3, 20, 220};
    Processor* p = Duck::create(nullptr, kRate, params);
    p->keyNote(p->self, 12, 7, 1.0f);
    p->process(p->self, nullptr, 0, 1105);
    std::vector<float> l(1, 1.0f), r = l;
    runEffectBlocks(p, l, r, 1);
    EXPECT_FLOAT_EQ(l[0], 0.3f);  // frame 1105, the start of the release
    p->destroy(p->self);
}

// Note mode at 48 kHz, attack 3 ms: the cut's target holds for 576 + 1 + 144
// = 721 frames, the gain closing in as -range x (1 - ka^(n + 1)); then it
// recovers.
TEST(DynamicEq, KeyNoteHoldsTheCutFor721Frames) {
    const float params[9] = {5, 0, 0, 160, 1, -30, 6, 3, 140};
    Processor* p = DynamicEq::create(nullptr, kRate, params);
    p->keyNote(p->self, 5, 255, 1.0f);
    const double ka = std::exp(-1 / (0.003 * kRate));
    std::vector<float> trace;
    float x = 0;
    float* bufs[1] = {&x};
    for (int n = 0; n < 1500; ++n) {
        x = 0;
        p->process(p->self, bufs, 1, 1);
        trace.push_back(p->reduction(p->self));
    }
    EXPECT_NEAR(trace[720], 6 * (1 - std::pow(ka, 721)), 1e-3);
    for (int n = 1; n <= 720; ++n) ASSERT_GT(trace[n], trace[n - 1]) << n;
    for (int n = 721; n < 1500; ++n) ASSERT_LT(trace[n], trace[n - 1]) << n;
    p->destroy(p->self);
}

// Level mode: a 160 Hz sine of amplitude 0.5 leaves the low-shelf detector
// (two Butterworth low-passes at 160 Hz, -3 dB each) at about 0.25, 18 dB
// over a -30 dB threshold: the cut is 0.7 x 18 = 12.6 dB, or the range when
// that is smaller.
TEST(DynamicEq, LevelModeCutsBySevenTenthsOfTheExcessUpToTheRange) {
    for (float range : {24.0f, 6.0f, 0.0f}) {
        const float params[9] = {0, 1, 0, 160, 1, -30, range, 3, 140};
        Processor* p = DynamicEq::create(nullptr, kRate, params);
        std::vector<float> l(48000), r(48000);
        for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = 0.5f * float(std::sin(2 * M_PI * 160 * double(i) / kRate));
        runEffectBlocks(p, l, r, 2);
        const double want = std::min(12.6, double(range));
        EXPECT_NEAR(p->reduction(p->self), want, 0.4) << "range " << range;
        if (range == 0) {
            EXPECT_EQ(static_cast<DynamicEq*>(p->self)->appliedDb, 0.0f);
        }
        p->destroy(p->self);
    }
}

}  // namespace
}  // namespace kv
