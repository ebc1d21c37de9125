#include "core/audio/stretch/HalfBinFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace kv {
namespace {

std::vector<float> noise(uint64_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

// X[k] = sum x[n] e^(-2 pi i n (k + 1/2) / N) in double precision.
std::vector<std::complex<double>> halfBinDft(const std::vector<float>& x) {
    const uint64_t n = x.size();
    std::vector<std::complex<double>> out(n / 2), roots(2 * n);
    for (uint64_t t = 0; t < 2 * n; ++t) roots[t] = std::polar(1.0, -M_PI * double(t) / double(n));
    for (uint64_t k = 0; k < n / 2; ++k) {
        std::complex<double> sum = 0;
        // (i (2k + 1)) mod 2N keeps the angle exact.
        for (uint64_t i = 0; i < n; ++i) sum += double(x[i]) * roots[(i * (2 * k + 1)) % (2 * n)];
        out[k] = sum;
    }
    return out;
}

double relativeError(const std::vector<float>& spectrum, const std::vector<std::complex<double>>& want) {
    double err = 0, norm = 0;
    for (uint64_t k = 0; k < want.size(); ++k) {
        err += std::norm(std::complex<double>(spectrum[2 * k], spectrum[2 * k + 1]) - want[k]);
        norm += std::norm(want[k]);
    }
    return std::sqrt(err / norm);
}

struct SizeCase {
    uint64_t n;
    uint32_t stages;
    const char* why;
};

TEST(HalfBinFft, MatchesTheDirectSumAndRoundTrips) {
    const SizeCase cases[] = {
        {2, 1, "one bin"},
        {6, 6, "u = 3 with rows of one value"},
        {56, 10, "u = 7 goes through the direct DFT"},
        {4096, 1, "power of two, one Whole stage"},
        {5120, 8, "u = 5, radix-5 combine"},
        {6144, 6, "u = 3, the size planned at 44.1 and 48 kHz"},
        {90, 48, "u = 45, a direct DFT wider than the rows"},
        {254, 130, "u = 127, P = 1: any even size plans"},
    };
    for (const SizeCase& c : cases) {
        HalfBinFft fft{};
        fft.plan(nullptr, c.n);
        EXPECT_EQ(fft.stageCount, c.stages) << c.why;
        const std::vector<float> frame = noise(c.n, uint32_t(c.n));
        const std::vector<float> frameCopy = frame;
        std::vector<float> spectrum(c.n);
        fft.forward(frame.data(), spectrum.data());
        EXPECT_LT(relativeError(spectrum, halfBinDft(frame)), 1e-5) << c.why;
        EXPECT_EQ(frame, frameCopy) << c.why;

        const std::vector<float> spectrumCopy = spectrum;
        std::vector<float> back(c.n);
        fft.inverse(spectrum.data(), back.data());
        EXPECT_EQ(spectrum, spectrumCopy) << c.why;
        double err = 0, norm = 0;
        for (uint64_t i = 0; i < c.n; ++i) {
            err += std::pow(back[i] / double(c.n) - frame[i], 2);
            norm += double(frame[i]) * frame[i];
        }
        EXPECT_LT(std::sqrt(err / norm), 1e-5) << c.why;
        fft.free();
    }
}

TEST(HalfBinFft, InverseIsTwiceTheRealPartOfTheHalfBinSum) {
    const uint64_t n = 96;  // P = 16, u = 3
    HalfBinFft fft{};
    fft.plan(nullptr, n);
    const std::vector<float> spectrum = noise(n, 3);
    std::vector<float> frame(n);
    fft.inverse(spectrum.data(), frame.data());
    for (uint64_t i = 0; i < n; ++i) {
        double sum = 0;
        for (uint64_t k = 0; k < n / 2; ++k) {
            const double a = M_PI * double((i * (2 * k + 1)) % (2 * n)) / double(n);
            sum += 2 * (spectrum[2 * k] * std::cos(a) - spectrum[2 * k + 1] * std::sin(a));
        }
        EXPECT_NEAR(frame[i], sum, 1e-4) << i;
    }
    fft.free();
}

TEST(HalfBinFft, ImpulsesAndAHalfBinCosine) {
    const uint64_t n = 6144;
    HalfBinFft fft{};
    fft.plan(nullptr, n);
    std::vector<float> frame(n, 0), spectrum(n);
    frame[0] = 1;
    fft.forward(frame.data(), spectrum.data());
    for (uint64_t k = 0; k < n / 2; ++k) {
        ASSERT_NEAR(spectrum[2 * k], 1, 1e-6) << k;
        ASSERT_NEAR(spectrum[2 * k + 1], 0, 1e-6) << k;
    }
    frame[0] = 0;
    frame[1] = 1;
    fft.forward(frame.data(), spectrum.data());
    for (uint64_t k = 0; k < n / 2; ++k) {
        const double a = -2 * M_PI * (k + 0.5) / n;
        ASSERT_NEAR(spectrum[2 * k], std::cos(a), 1e-5) << k;
        ASSERT_NEAR(spectrum[2 * k + 1], std::sin(a), 1e-5) << k;
    }
    // A cosine centred on bin 100 lands there alone, with A N / 2.
    const double amplitude = 0.5;
    for (uint64_t i = 0; i < n; ++i) frame[i] = float(amplitude * std::cos(2 * M_PI * (100.5) * double(i) / n));
    fft.forward(frame.data(), spectrum.data());
    for (uint64_t k = 0; k < n / 2; ++k) {
        const double want = k == 100 ? amplitude * n / 2 : 0;
        ASSERT_NEAR(spectrum[2 * k], want, 0.05) << k;
        ASSERT_NEAR(spectrum[2 * k + 1], 0, 0.05) << k;
    }
    fft.free();
}

TEST(HalfBinFft, TwoPointsByHand) {
    HalfBinFft fft{};
    fft.plan(nullptr, 2);
    const float frame[2] = {3, 4};
    float spectrum[2];
    fft.forward(frame, spectrum);
    EXPECT_NEAR(spectrum[0], 3, 1e-6);
    EXPECT_NEAR(spectrum[1], -4, 1e-6);
    fft.free();
}

}  // namespace
}  // namespace kv
