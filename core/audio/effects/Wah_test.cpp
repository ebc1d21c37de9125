#include "core/audio/effects/Wah.h"
#include "tests/support/EffectBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace kv {
namespace {

constexpr double kRate = 48000;

double magnitudeAt(const std::vector<float>& h, double hz) {
    std::complex<double> sum = 0;
    for (size_t n = 0; n < h.size(); ++n) sum += double(h[n]) * std::polar(1.0, -2 * M_PI * hz * double(n) / kRate);
    return std::abs(sum);
}

// The loudest frequency of a narrow setting (resonance 12) sits at the
// filter's centre, low x (high / low)^(pedal / 100): 380 Hz at the heel,
// 380 x sqrt(2300 / 380), about 935 Hz, half way and 2300 Hz at the toe.
TEST(Wah, PedalMovesTheCentreFromHeelToToe) {
    struct Case {
        float pedal;
        double centre;
    };
    for (const Case c : {Case{0, 380}, Case{50, 934.9}, Case{100, 2300}}) {
        const float params[6] = {c.pedal, 0, 60, 12, 380, 2300};
        Processor* p = Wah::create(nullptr, kRate, params);
        std::vector<float> h(16384, 0.0f), unused(16384, 0.0f);
        h[0] = 1;
        runEffectBlocks(p, h, unused, 1);
        double best = 0, bestHz = 0;
        for (double hz = c.centre * 0.95; hz < c.centre * 1.05; hz += c.centre * 0.0005) {
            const double m = magnitudeAt(h, hz);
            if (m > best) best = m, bestHz = hz;
        }
        EXPECT_NEAR(bestHz, c.centre, c.centre * 0.003) << "pedal " << c.pedal;
        p->destroy(p->self);
    }
}

// At the centre the band-pass part gives 1.6 (its gain 1.6 k over the
// filter's 1 / k) and the low-pass part 0.18 / k in quadrature.
TEST(Wah, ResonanceSetsTheBandGain) {
    for (float resonance : {1.0f, 5.0f, 12.0f}) {
        const float params[6] = {50, 0, 60, resonance, 380, 2300};
        Processor* p = Wah::create(nullptr, kRate, params);
        std::vector<float> h(32768, 0.0f), unused(32768, 0.0f);
        h[0] = 1;
        runEffectBlocks(p, h, unused, 1);
        const double centre = 380 * std::sqrt(2300.0 / 380);
        EXPECT_NEAR(magnitudeAt(h, centre), std::hypot(1.6, 0.18 * resonance), 0.01) << resonance;
        p->destroy(p->self);
    }
}

TEST(Wah, AutoModeRestsAtAQuarterOfThePedalOnSilenceAndOpensWhenLoud) {
    const float params[6] = {40, 1, 100, 5, 380, 2300};
    Processor* p = Wah::create(nullptr, kRate, params);
    auto* w = static_cast<Wah*>(p->self);
    EXPECT_FLOAT_EQ(w->position, 0.4f);  // starts at the pedal
    std::vector<float> l(24000, 0.0f), r = l;
    runEffectBlocks(p, l, r, 2);
    EXPECT_NEAR(w->position, 0.1f, 1e-4);  // base = 0.25 x 40 %
    // Loud on the right only: the stored position is the right channel's.
    std::vector<float> ql(24000, 0.0f), qr(24000);
    for (size_t i = 0; i < qr.size(); ++i) qr[i] = float(std::sin(2 * M_PI * 440 * double(i) / kRate));
    runEffectBlocks(p, ql, qr, 2);
    EXPECT_NEAR(w->position, 1.0f, 1e-3);
    // Now the right is silent; its envelope falls with the 150 ms release.
    std::vector<float> loud(96000), quiet(96000, 0.0f);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = float(std::sin(2 * M_PI * 440 * double(i) / kRate));
    runEffectBlocks(p, loud, quiet, 2);
    EXPECT_NEAR(w->position, 0.1f, 1e-3);
    p->reset(p->self);
    EXPECT_FLOAT_EQ(w->position, 0.4f);  // a reset jumps back to the pedal
    p->destroy(p->self);
}

}  // namespace
}  // namespace kv
