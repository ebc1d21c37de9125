#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/audio/effects/Biquad.h"
#include "core/audio/effects/HallReverb.h"
#include "core/audio/effects/RoomReverb.h"
#include "tests/support/EffectBlocks.h"

namespace kv {
namespace {

constexpr double kRate = 48000;

// Reverberation time from an impulse response: Schroeder's backward
// integral of the energy, in the band 200 Hz to 1 kHz (below the damping),
// the slope between -5 and -35 dB extended to 60 dB.
double measuredRt60(const std::vector<float>& l, const std::vector<float>& r) {
    Biquad band[3] = {};
    designHighPass(&band[0], 200, kRate, 1.414);
    designLowPass(&band[1], 1000, kRate, 1.414);
    designLowPass(&band[2], 1000, kRate, 1.414);
    std::vector<double> energy(l.size());
    Biquad bandR[3];
    for (int k = 0; k < 3; ++k) bandR[k] = band[k];
    for (size_t i = 0; i < l.size(); ++i) {
        float a = l[i], b = r[i];
        for (int k = 0; k < 3; ++k) {
            a = runBiquad(&band[k], a);
            b = runBiquad(&bandR[k], b);
        }
        energy[i] = double(a) * a + double(b) * b;
    }
    std::vector<double> tail(l.size() + 1, 0.0);
    for (size_t i = l.size(); i-- > 0;) tail[i] = tail[i + 1] + energy[i];
    size_t at5 = 0, at35 = 0;
    for (size_t i = 0; i < l.size(); ++i) {
        const double db = 10 * std::log10(tail[i] / tail[0] + 1e-300);
        if (!at5 && db <= -5) at5 = i;
        if (!at35 && db <= -35) {
            at35 = i;
            break;
        }
    }
    if (!at35) return 0;
    return 2 * double(at35 - at5) / kRate;
}

TEST(RoomReverb, LinesScaleWithTheRate) {
    Processor* p = RoomReverb::create(nullptr, 48000, nullptr);
    auto* r = static_cast<RoomReverb*>(p->self);
    const uint32_t network[8] = {1052, 1278, 1494, 1742, 1974, 2240, 2522, 2820}, allpass[4] = {143, 108, 380, 278};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r->network[i].length, network[i]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r->allpass[i].length, allpass[i]);
    EXPECT_EQ(r->predelay.length, 4802u);
    p->destroy(p->self);
    Processor* q = RoomReverb::create(nullptr, 96000, nullptr);
    EXPECT_EQ(static_cast<RoomReverb*>(q->self)->network[0].length, 2103u);
    q->destroy(q->self);
}

TEST(RoomReverb, LoopGainsPredelayAndDampingByHand) {
    const float params[6] = {12, 0.2f, 10, 100, 200, 1};
    Processor* p = RoomReverb::create(nullptr, 48000, params);
    auto* r = static_cast<RoomReverb*>(p->self);
    EXPECT_NEAR(r->loopGains[0], std::pow(10.0, -3.0 * 1052 / 9600), 1e-6);  // about 0.47
    EXPECT_NEAR(r->loopGains[0], 0.47, 0.005);
    EXPECT_FLOAT_EQ(r->dampingCoefficient, 0.75f);
    EXPECT_EQ(r->predelaySamples, 4800u);
    p->destroy(p->self);
    Processor* q = RoomReverb::create(nullptr, 44100, params);
    EXPECT_EQ(static_cast<RoomReverb*>(q->self)->predelaySamples, 4410u);
    EXPECT_EQ(static_cast<RoomReverb*>(q->self)->predelay.length, 4412u);
    // Non-finite values and unknown indexes change nothing.
    q->setParam(q->self, 1, NAN);
    q->setParam(q->self, 6, 3);
    EXPECT_FLOAT_EQ(static_cast<RoomReverb*>(q->self)->params[1], 0.2f);
    q->destroy(q->self);
}

TEST(RoomReverb, MeasuredDecayTimeFollowsTheDecaySetting) {
    for (float decay : {0.5f, 1.2f, 3.0f}) {
        const float params[6] = {100, decay, 0, 0, 20, 0};
        Processor* p = RoomReverb::create(nullptr, kRate, params);
        std::vector<float> l(size_t(kRate * decay * 1.5), 0.0f), r = l;
        l[0] = r[0] = 1;
        runEffectBlocks(p, l, r, 2);
        EXPECT_NEAR(measuredRt60(l, r), decay, 0.05 * decay) << "decay " << decay;
        p->destroy(p->self);
    }
}

TEST(RoomReverb, DryAndWetByTheSwitchAndTheMix) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> l(9600), r(9600);
    for (size_t i = 0; i < l.size(); ++i) l[i] = d(rng), r[i] = d(rng);
    const float dryOnly[6] = {0, 1.2f, 5, 15, 200, 1};
    Processor* p = RoomReverb::create(nullptr, kRate, dryOnly);
    auto a = l, b = r;
    runEffectBlocks(p, a, b, 2);
    EXPECT_EQ(a, l);
    EXPECT_EQ(b, r);
    p->destroy(p->self);
    // Dry off: the predelay (15 ms) and the diffusers leave the first 720 frames silent.
    const float wetOnly[6] = {100, 1.2f, 5, 15, 200, 0};
    Processor* q = RoomReverb::create(nullptr, kRate, wetOnly);
    a = l, b = r;
    runEffectBlocks(q, a, b, 2);
    for (size_t i = 0; i < 720; ++i) ASSERT_EQ(a[i], 0.0f) << i;
    q->destroy(q->self);
}

// After 10 s of zeros the room rests (blocks pass untouched); the next sound
// finds the old tail still in the lines.
TEST(RoomReverb, RestsAfterTenSecondsOfSilenceAndKeepsItsTail) {
    const float params[6] = {100, 8, 0, 0, 20, 0};
    Processor* p = RoomReverb::create(nullptr, kRate, params);
    auto* rv = static_cast<RoomReverb*>(p->self);
    std::vector<float> l(size_t(kRate * 10.2), 0.0f), r = l;
    l[0] = r[0] = 1;
    runEffectBlocks(p, l, r, 2);
    EXPECT_NE(l[size_t(kRate * 9.9)], 0.0f);  // still ringing at -74 dB
    EXPECT_EQ(l.back(), 0.0f);                // resting
    const uint32_t count = rv->silentFrames;
    EXPECT_GE(count, uint32_t(10 * kRate));
    std::vector<float> z(128, 0.0f), zr = z;
    runEffectBlocks(p, z, zr, 2);
    EXPECT_EQ(rv->silentFrames, count);
    std::vector<float> x(128, 0.0f), xr = x;
    x[127] = 1e-3f;
    runEffectBlocks(p, x, xr, 2);
    EXPECT_EQ(rv->silentFrames, 0u);
    EXPECT_NE(x[0], 0.0f);  // the tail goes on
    p->destroy(p->self);
}

TEST(HallReverb, LinesAndDelaysByHand) {
    const float params[8] = {6, 100, 30, 6000, 100, 0, 35, 1};
    Processor* p = HallReverb::create(nullptr, 48000, params);
    auto* h = static_cast<HallReverb*>(p->self);
    EXPECT_EQ(h->network[7].length, 5937u);
    EXPECT_EQ(h->network[3].length, 3609u);
    EXPECT_NEAR(h->delays[7], 5789.52, 0.01);  // 73.1 ms x 1.65
    // Line 3 swings up to 3461.04 + 57.6 samples at full modulation, inside its line.
    EXPECT_NEAR(h->delays[3] + 0.0012 * 48000, 3518.64, 0.01);
    EXPECT_LT(3518.64 + 1, double(h->network[3].length));
    EXPECT_EQ(h->predelay[0].length, 12004u);
    EXPECT_EQ(h->shimmerLine.length, 2888u);
    p->setParam(p->self, 1, 0);
    EXPECT_NEAR(h->delays[0], 10.395 * 48, 0.01);  // 29.7 ms x 0.35
    EXPECT_NEAR(h->dampingCoefficient, 1 - std::exp(-2 * M_PI * 6000 / 48000), 1e-6);
    p->destroy(p->self);
}

TEST(HallReverb, MeasuredDecayTimeFollowsTheDecaySetting) {
    for (float decay : {1.0f, 2.5f}) {
        const float params[8] = {decay, 70, 0, 16000, 0, 0, 100, 0};
        Processor* p = HallReverb::create(nullptr, kRate, params);
        std::vector<float> l(size_t(kRate * decay * 1.5), 0.0f), r = l;
        l[0] = r[0] = 1;
        runEffectBlocks(p, l, r, 2);
        EXPECT_NEAR(measuredRt60(l, r), decay, 0.05 * decay) << "decay " << decay;
        p->destroy(p->self);
    }
}

// It rests after (decay x (1 + shimmer / 50) + 1) s of zeros: 7 s at decay 6
// without shimmer, 19 s with full shimmer.
TEST(HallReverb, RestsOnceItsTailHasDied) {
    for (float shimmer : {0.0f, 100.0f}) {
        const float params[8] = {6, 70, 30, 6000, 35, shimmer, 35, 1};
        Processor* p = HallReverb::create(nullptr, kRate, params);
        std::vector<float> l(size_t(kRate * 21), 0.0f), r = l;
        runEffectBlocks(p, l, r, 2);
        const double seconds = shimmer > 0 ? 19 : 7;
        EXPECT_EQ(static_cast<HallReverb*>(p->self)->silentFrames, uint32_t(seconds * kRate)) << shimmer;
        p->destroy(p->self);
    }
}

TEST(HallReverb, TinyPredelayIsNoneAndDryOffWithoutMixIsSilent) {
    const float none[8] = {2, 50, 0, 6000, 35, 0, 100, 0}, tiny[8] = {2, 50, 0.01f, 6000, 35, 0, 100, 0};
    Processor* a = HallReverb::create(nullptr, kRate, none);
    Processor* b = HallReverb::create(nullptr, kRate, tiny);
    std::vector<float> la(9600, 0.0f), ra = la;
    la[0] = ra[0] = 1;
    auto lb = la, rb = ra;
    runEffectBlocks(a, la, ra, 2);
    runEffectBlocks(b, lb, rb, 2);
    EXPECT_EQ(la, lb);
    a->destroy(a->self);
    b->destroy(b->self);
    const float silent[8] = {6, 70, 30, 6000, 35, 50, 0, 0};
    Processor* c = HallReverb::create(nullptr, kRate, silent);
    std::vector<float> l(9600, 0.5f), r(9600, -0.25f);
    runEffectBlocks(c, l, r, 2);
    for (size_t i = 0; i < l.size(); ++i) ASSERT_TRUE(l[i] == 0 && r[i] == 0) << i;
    c->destroy(c->self);
}

}  // namespace
}  // namespace kv
