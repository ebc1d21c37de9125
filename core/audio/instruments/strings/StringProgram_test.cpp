#include "core/audio/instruments/strings/StringProgram.h"

#include <cmath>
#include <complex>

#include <gtest/gtest.h>

namespace kv {
namespace {

constexpr float kRate = 48000;

double magnitudeDb(const Biquad& f, double hz) {
    std::complex<double> z = std::polar(1.0, -2 * M_PI * hz / kRate);
    std::complex<double> num = double(f.b0) + double(f.b1) * z + double(f.b2) * z * z;
    std::complex<double> den = 1.0 + double(f.a1) * z + double(f.a2) * z * z;
    return 20 * std::log10(std::abs(num / den));
}

TEST(StringProgram, RowsAsPublished) {
    struct Case {
        uint8_t program;
        StringProgram p;
    } cases[] = {
        {24, {3, 0.46f, 0.18f, 0, 0, 5200, 70, 1, 1.15f, 0}},
        {25, {4.5f, 0.62f, 0.15f, 0, 0, 9500, 70, 0.8f, 1, 0}},
        {26, {3.2f, 0.42f, 0.2f, 0.26f, 0, 3200, 65, 0, 1.1f, 0}},
        {27, {4, 0.52f, 0.13f, 0.18f, 0, 5200, 70, 0, 1, 0}},
        {28, {0.4f, 0.4f, 0.12f, 0.18f, 0, 4200, 75, 0, 1.05f, 1}},
        {29, {4.5f, 0.6f, 0.12f, 0.18f, 4, 5200, 90, 0, 0.55f, 0}},
        {30, {5, 0.62f, 0.11f, 0.16f, 14, 4300, 100, 0, 0.45f, 0}},
        {31, {4, 0.52f, 0.13f, 0.18f, 0, 5200, 70, 0, 1, 0}},  // Guitar Harmonics plays 27
        {32, {3.5f, 0.36f, 0.2f, 0, 0, 3000, 35, 0.7f, 1.25f, 0}},
        {33, {5.5f, 0.38f, 0.22f, 0.2f, 0, 2600, 32, 0, 1.3f, 0}},
        {34, {5, 0.56f, 0.1f, 0.15f, 0, 5200, 32, 0, 1.1f, 0}},
        {35, {6, 0.38f, 0.22f, 0.22f, 0, 3000, 32, 0, 1.2f, 0}},
        {36, {4.5f, 0.78f, 0.08f, 0.14f, 0, 7500, 32, 0, 1, 0}},
        {37, {4.5f, 0.78f, 0.08f, 0.14f, 0, 7500, 32, 0, 1, 0}},
        {38, {4, 0.52f, 0.13f, 0.18f, 0, 5200, 70, 0, 1, 0}},  // synth basses play 27
        {39, {4, 0.52f, 0.13f, 0.18f, 0, 5200, 70, 0, 1, 0}},
        {105, {1.7f, 0.8f, 0.08f, 0, 0, 9500, 110, 0, 1.2f, 0}},
        {0, {4, 0.52f, 0.13f, 0.18f, 0, 5200, 70, 0, 1, 0}},
        {127, {4, 0.52f, 0.13f, 0.18f, 0, 5200, 70, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        StringProgram p = stringProgram(c.program);
        const float* got = &p.decay;
        const float* want = &c.p.decay;
        for (int i = 0; i < 10; i++) EXPECT_EQ(got[i], want[i]) << "program " << int(c.program) << " P" << i;
    }
}

TEST(StringProgram, FilterResponsesByHand) {
    Biquad chain[kStringFilters] = {};
    designStringFilters(stringProgram(24), kRate, chain);  // body 1: +6 dB at 105 Hz, +4 dB at 215 Hz
    // Butterworth-like sections (alpha = sin w / 1.414): -3 dB at the cutoff.
    EXPECT_NEAR(magnitudeDb(chain[kStringHighPass], 70), -3.01, 0.05);
    EXPECT_NEAR(magnitudeDb(chain[kStringLowPass], 5200), -3.01, 0.05);
    EXPECT_NEAR(magnitudeDb(chain[kStringHighPass], 5000), 0.0, 0.01);
    EXPECT_NEAR(magnitudeDb(chain[kStringBody105], 105), 6.0, 0.01);
    EXPECT_NEAR(magnitudeDb(chain[kStringBody215], 215), 4.0, 0.01);
    EXPECT_EQ(chain[kStringDriveLowPass].b0, 1.0f) << "no drive: identity";

    designStringFilters(stringProgram(30), kRate, chain);
    EXPECT_EQ(chain[kStringBody105].b0, 1.0f) << "no body: identity";
    // Drive low-pass at 0.9 x 4300 Hz, alpha = sin w / 1.8 (Q 0.9): |H| at the cutoff is Q.
    EXPECT_NEAR(magnitudeDb(chain[kStringDriveLowPass], 0.9 * 4300), 20 * std::log10(0.9), 0.05);
}

TEST(StringProgram, RedesignKeepsFilterStates) {
    Biquad chain[kStringFilters] = {};
    designStringFilters(stringProgram(27), kRate, chain);
    for (Biquad& f : chain) f.s1 = 0.25f, f.s2 = -0.5f;
    designStringFilters(stringProgram(33), kRate, chain);
    for (const Biquad& f : chain) {
        EXPECT_EQ(f.s1, 0.25f);
        EXPECT_EQ(f.s2, -0.5f);
    }
}

}  // namespace
}  // namespace kv
