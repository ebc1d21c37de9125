#include "core/audio/effects/Crusher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/audio/effects/Widener.h"
#include "tests/support/EffectBlocks.h"

namespace kv {
namespace {

std::vector<float> noise(size_t n, uint32_t seed, float level) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-level, level);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

TEST(Crusher, OneBitLeavesThreeLevels) {
    for (float drive : {0.0f, 12.0f}) {
        const float params[4] = {1, 48000, drive, 100};
        Processor* p = Crusher::create(nullptr, 48000, params);
        auto l = noise(4800, 1, 1.2f), r = l;
        runEffectBlocks(p, l, r, 2);
        // Compensation 1 / sqrt(g) above 0 dB: 10^(-12/40) at 12 dB.
        const float c = drive > 0 ? float(std::pow(10.0, -drive / 40.0)) : 1.0f;
        for (float v : l) ASSERT_TRUE(v == -c || v == 0 || v == c) << v << " drive " << drive;
        p->destroy(p->self);
    }
}

// 16 bits at the full rate: steps of 1/32768 and clipping at +-1 only.
TEST(Crusher, SixteenBitsAtTheFullRateRoundToStepsOfOne32768th) {
    const float params[4] = {16, 48000, 0, 100};
    Processor* p = Crusher::create(nullptr, 48000, params);
    auto l = noise(4800, 2, 1.5f), r = l;
    const auto in = l;
    runEffectBlocks(p, l, r, 2);
    for (size_t i = 0; i < in.size(); ++i) {
        const float clipped = std::fmin(std::fmax(in[i], -1.0f), 1.0f);
        ASSERT_EQ(l[i], std::floor(clipped * 32768 + 0.5f) / 32768) << i;
        ASSERT_LE(std::fabs(l[i] - clipped), 0.5f / 32768) << i;
    }
    p->destroy(p->self);
}

// 11025 Hz at 44.1 kHz steps the phase by 0.25: samples are taken at frames
// 0, 3, 7, 11 ... (the first one held for 3 frames, the later ones for 4).
TEST(Crusher, LowerRateHoldsEachSample) {
    const float params[4] = {16, 11025, 0, 100};
    Processor* p = Crusher::create(nullptr, 44100, params);
    std::vector<float> l(32), r(32);
    for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = float(i + 1) / 64;
    runEffectBlocks(p, l, r, 2);
    const int takenAt[] = {0, 0, 0, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15};
    for (size_t i = 0; i < std::size(takenAt); ++i) EXPECT_EQ(l[i], float(takenAt[i] + 1) / 64) << "frame " << i;
    // After a reset the pattern starts over.
    p->reset(p->self);
    std::vector<float> l2(8, 0.5f), r2 = l2;
    l2[0] = 0.25f;
    runEffectBlocks(p, l2, r2, 2);
    EXPECT_EQ(l2[2], 0.25f);
    EXPECT_EQ(l2[3], 0.5f);
    p->destroy(p->self);
}

TEST(Crusher, DriveClipsThenScalesBack) {
    const float params[4] = {16, 48000, 24, 100};
    Processor* p = Crusher::create(nullptr, 48000, params);
    std::vector<float> l = {0.01f, 0.05f, 0.5f, -0.5f}, r = l;
    runEffectBlocks(p, l, r, 2);
    const double g = std::pow(10.0, 24 / 20.0), c = 1 / std::sqrt(g);  // about 15.85 and 0.251
    EXPECT_NEAR(l[0], 0.01 * g * c, 1e-4);
    EXPECT_NEAR(l[2], c, 1e-6);  // 7.9 clipped to 1
    EXPECT_NEAR(l[3], -c, 1e-6);
    p->destroy(p->self);
}

TEST(Crusher, MixBlendsTheHeldValueWithTheInput) {
    const float params[4] = {1, 48000, 0, 25};
    Processor* p = Crusher::create(nullptr, 48000, params);
    std::vector<float> l = {0.8f}, r = {0.2f};
    runEffectBlocks(p, l, r, 2);
    EXPECT_FLOAT_EQ(l[0], 0.8f + (1 - 0.8f) * 0.25f);
    EXPECT_FLOAT_EQ(r[0], 0.2f + (0 - 0.2f) * 0.25f);
    p->destroy(p->self);
}

TEST(Widener, FullWidthWithoutBassMonoOrHaasIsTransparent) {
    const float params[3] = {100, 20, 0};
    Processor* p = Widener::create(nullptr, 48000, params);
    auto l = noise(4800, 3, 1), r = noise(4800, 4, 1);
    const auto l0 = l, r0 = r;
    runEffectBlocks(p, l, r, 2);
    for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_NEAR(l[i], l0[i], 1e-6);
        ASSERT_NEAR(r[i], r0[i], 1e-6);
    }
    p->destroy(p->self);
}

// Mid (L + R) / 2 is kept and side (L - R) / 2 scaled by the width.
TEST(Widener, WidthScalesTheSideOnly) {
    for (float width : {0.0f, 50.0f, 140.0f, 200.0f}) {
        const float params[3] = {width, 20, 0};
        Processor* p = Widener::create(nullptr, 48000, params);
        std::vector<float> l = {0.9f, 0.3f}, r = {0.1f, -0.5f};
        const auto l0 = l, r0 = r;
        runEffectBlocks(p, l, r, 2);
        for (size_t i = 0; i < l.size(); ++i) {
            const float mid = (l0[i] + r0[i]) / 2, side = (l0[i] - r0[i]) / 2 * width / 100;
            EXPECT_NEAR(l[i], mid + side, 1e-6) << width;
            EXPECT_NEAR(r[i], mid - side, 1e-6) << width;
        }
        p->destroy(p->self);
    }
}

TEST(Widener, HaasDelaysTheRightChannel) {
    const float params[3] = {100, 20, 30};
    Processor* p = Widener::create(nullptr, 48000, params);
    EXPECT_EQ(static_cast<Widener*>(p->self)->line.length, 1540u);
    std::vector<float> l(2000, 0.0f), r(2000, 0.0f);
    r[0] = 1;
    runEffectBlocks(p, l, r, 2);
    // 30 ms is 1440 samples; at full width the right output is the delayed right input.
    for (size_t i = 0; i < r.size(); ++i) ASSERT_NEAR(r[i], i == 1440 ? 1.0f : 0.0f, 1e-6) << i;
    p->destroy(p->self);
    // 0.01 ms (0.48 samples) counts as none.
    const float tiny[3] = {100, 20, 0.01f};
    Processor* q = Widener::create(nullptr, 48000, tiny);
    std::vector<float> l2 = {0.0f, 0.0f}, r2 = {1.0f, 0.0f};
    runEffectBlocks(q, l2, r2, 2);
    EXPECT_NEAR(r2[0], 1.0f, 1e-6);
    q->destroy(q->self);
}

TEST(Widener, SingleChannelIsLeftAlone) {
    const float params[3] = {0, 300, 10};
    Processor* p = Widener::create(nullptr, 48000, params);
    auto l = noise(1000, 5, 1), r = l;
    const auto l0 = l;
    runEffectBlocks(p, l, r, 1);
    EXPECT_EQ(l, l0);
    p->destroy(p->self);
}

}  // namespace
}  // namespace kv
