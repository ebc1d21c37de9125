#include "core/audio/effects/Tape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "core/audio/engine/EngineTransport.h"
#include "tests/support/EffectBlocks.h"

namespace kv {
namespace {

constexpr double kRate = 48000;

std::vector<float> noise(size_t n, uint32_t seed, float level = 0.5f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-level, level);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

// Magnitude of one frequency in a signal (a single DFT bin, Hann window).
double levelAt(const std::vector<float>& x, double hz, size_t from) {
    std::complex<double> sum = 0;
    double wsum = 0;
    for (size_t n = from; n < x.size(); ++n) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(n - from) / double(x.size() - from));
        sum += w * double(x[n]) * std::polar(1.0, -2 * M_PI * hz * double(n) / kRate);
        wsum += w;
    }
    return 2 * std::abs(sum) / wsum;
}

TEST(Tape, NeutralSettingsPassTheInputUnchanged) {
    const float params[6] = {0, 0, 0, 20000, 20, 100};
    Processor* p = Tape::create(nullptr, kRate, params);
    auto l = noise(9600, 1), r = noise(9600, 2);
    const auto l0 = l, r0 = r;
    runEffectBlocks(p, l, r, 2);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
    p->destroy(p->self);
}

// The shaper by hand: z = s + ((tanh(g s + 0.12) - tanh 0.12) n - s) blend,
// g = 10^(drive/20), n = 1 / (sqrt g x (1 - tanh^2 0.12)), blend = drive / 3.
TEST(Tape, DriveBlendsInTheBiasedSaturationUpToThreeDecibels) {
    for (float drive : {1.5f, 3.0f, 12.0f}) {
        const float params[6] = {drive, 0, 0, 20000, 20, 100};
        Processor* p = Tape::create(nullptr, kRate, params);
        auto l = noise(2048, 3, 1.0f), r = l;
        const auto in = l;
        runEffectBlocks(p, l, r, 1);
        const double g = std::pow(10.0, drive / 20.0), t0 = std::tanh(0.12);
        const double n = 1 / (std::sqrt(g) * (1 - t0 * t0)), blend = std::min(drive / 3.0, 1.0);
        for (size_t i = 0; i < in.size(); ++i) {
            const double s = in[i];
            const double want = s + ((std::tanh(g * s + 0.12) - t0) * n - s) * blend;
            ASSERT_NEAR(l[i], want, 2e-6) << "drive " << drive << " at " << i;
        }
        p->destroy(p->self);
    }
}

// At 24 dB a 50 Hz sine saturates hard (a strong third harmonic); with the
// crossover at 250 Hz the band below stays clean.
TEST(Tape, CleanLowsKeepTheBassOutOfTheSaturation) {
    const float off[6] = {24, 0, 0, 20000, 20, 100}, on[6] = {24, 0, 0, 20000, 250, 100};
    Processor* a = Tape::create(nullptr, kRate, off);
    Processor* b = Tape::create(nullptr, kRate, on);
    EXPECT_FALSE(static_cast<Tape*>(a->self)->splitActive);  // 20 Hz is off
    EXPECT_TRUE(static_cast<Tape*>(b->self)->splitActive);
    std::vector<float> x(48000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = 0.5f * float(std::sin(2 * M_PI * 50 * double(i) / kRate));
    auto la = x, lb = x, unused = x;
    runEffectBlocks(a, la, unused, 1);
    runEffectBlocks(b, lb, unused, 1);
    const double thirdA = levelAt(la, 150, 9600) / levelAt(la, 50, 9600);
    const double thirdB = levelAt(lb, 150, 9600) / levelAt(lb, 50, 9600);
    EXPECT_GT(20 * std::log10(thirdA), -20.0);
    EXPECT_LT(20 * std::log10(thirdB), -30.0);
    EXPECT_NEAR(levelAt(lb, 50, 9600), 0.5, 0.06);  // the bass comes through at its level
    a->destroy(a->self);
    b->destroy(b->self);
}

TEST(Tape, ToneOffAtOrAboveNineTenthsOfNyquistAndLowRatesTakenAs48k) {
    const float params[6] = {0, 0, 0, 16000, 20, 100};
    Processor* p = Tape::create(nullptr, 32000, params);
    EXPECT_FALSE(static_cast<Tape*>(p->self)->toneActive);
    p->destroy(p->self);
    Processor* q = Tape::create(nullptr, 500, params);
    EXPECT_EQ(q->sampleRate, 48000.0f);
    EXPECT_TRUE(static_cast<Tape*>(q->self)->toneActive);
    q->destroy(q->self);
}

// Full wow moves the delay between 0 and 2.5 ms: the delay changes by at
// most 1.25 ms x (0.7 x 2 pi 0.43 + 0.3 x 2 pi 0.71) a second, so a steady
// 1 kHz tone's period swings by no more than about 0.4 %.
TEST(Tape, WowBendsThePitchOnlyAsFarAsItsDelaySwing) {
    const float params[6] = {0, 100, 0, 20000, 20, 100};
    Processor* p = Tape::create(nullptr, kRate, params);
    std::vector<float> x(size_t(kRate * 3));
    for (size_t i = 0; i < x.size(); ++i) x[i] = float(std::sin(2 * M_PI * 1000 * double(i) / kRate));
    auto unused = x;
    runEffectBlocks(p, x, unused, 1);
    // Zero crossings give the period.
    double last = -1, lo = 1e9, hi = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double at = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (last >= 0) {
                lo = std::min(lo, at - last);
                hi = std::max(hi, at - last);
            }
            last = at;
        }
    }
    EXPECT_GT(hi - lo, 0.05);  // it does move
    EXPECT_LT(hi / 48.0 - 1, 0.005);
    EXPECT_LT(1 - lo / 48.0, 0.005);
    p->destroy(p->self);
}

TEST(Vinyl, WithoutNoisesOnlyWowAndToneRemain) {
    const float params[4] = {0, 0, 0, 20000};
    Processor* p = Vinyl::create(nullptr, kRate, params);
    auto l = noise(9600, 4), r = noise(9600, 5);
    const auto l0 = l, r0 = r;
    runEffectBlocks(p, l, r, 2);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
    p->destroy(p->self);
}

TEST(Vinyl, StoppedSongMakesNoCrackleOrHiss) {
    const float params[4] = {100, 100, 0, 20000};
    Processor* p = Vinyl::create(nullptr, kRate, params);
    EngineTransport t{0, 120, 0, 0};
    p->transport = &t;
    std::vector<float> l(48000, 0.0f), r = l;
    runEffectBlocks(p, l, r, 2);
    for (size_t i = 0; i < l.size(); ++i) ASSERT_TRUE(l[i] == 0 && r[i] == 0) << i;
    t.playing = 1;
    runEffectBlocks(p, l, r, 2);
    EXPECT_GT(*std::max_element(l.begin(), l.end()), 0.001f);
    p->destroy(p->self);
}

// Clicks per second: (36 c + 4) c on average, 40 at 100 % and about 5.8 at
// 35 %. A new click shows as a click amplitude that is not the old one decayed.
TEST(Vinyl, ClickRateFollowsTheCrackleSetting) {
    struct Case {
        float crackle;
        double perSecond;
    };
    for (const Case c : {Case{100, 40}, Case{35, (36 * 0.35 + 4) * 0.35}}) {
        const float params[4] = {c.crackle, 0, 0, 20000};
        Processor* p = Vinyl::create(nullptr, kRate, params);
        auto* v = static_cast<Vinyl*>(p->self);
        const float kD = std::exp(-1.0f / (0.00035f * float(kRate)));
        const double seconds = 30;
        uint32_t clicks = 0;
        float x = 0, y = 0;
        float* bufs[2] = {&x, &y};
        for (uint32_t i = 0; i < uint32_t(seconds * kRate); ++i) {
            const float before = v->clickAmplitude;
            x = y = 0;
            p->process(p->self, bufs, 2, 1);
            const float decayed = before > 1e-6f ? before * kD : 0.0f;
            if (v->clickAmplitude != decayed) ++clicks;
        }
        const double expected = c.perSecond * seconds;
        EXPECT_NEAR(double(clicks), expected, 4 * std::sqrt(expected)) << c.crackle;
        p->destroy(p->self);
    }
}

TEST(Vinyl, ResetRestartsTheSameNoise) {
    Processor* a = Vinyl::create(nullptr, kRate, nullptr);
    Processor* b = Vinyl::create(nullptr, kRate, nullptr);
    auto l = noise(4800, 6), r = l;
    runEffectBlocks(a, l, r, 2);
    a->reset(a->self);
    std::vector<float> la(48000, 0.0f), ra = la, lb = la, rb = la;
    runEffectBlocks(a, la, ra, 2);
    runEffectBlocks(b, lb, rb, 2);
    EXPECT_EQ(la, lb);
    EXPECT_EQ(ra, rb);
    EXPECT_GT(*std::max_element(la.begin(), la.end()), 0.0f);
    a->destroy(a->self);
    b->destroy(b->self);
}

}  // namespace
}  // namespace kv
