#include "core/audio/dsp/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/audio/dsp/Vectors.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

// Direct DFT in double precision with exact twiddles per index product, at
// every `every`-th bin (the others stay NaN and are not compared).
std::vector<double> directDft(const std::vector<float>& in, uint32_t n, double sign, uint32_t every = 1) {
    std::vector<double> c(n), s(n), out(2 * n, std::nan(""));
    for (uint32_t i = 0; i < n; ++i) {
        c[i] = std::cos(2.0 * M_PI * i / n);
        s[i] = sign * std::sin(2.0 * M_PI * i / n);
    }
    for (uint32_t k = 0; k < n; k += every) {
        double re = 0, im = 0;
        uint64_t idx = 0;
        for (uint32_t j = 0; j < n; ++j, idx += k) {
            uint32_t t = uint32_t(idx % n);
            double xr = in[2 * j], xi = in[2 * j + 1];
            re += xr * c[t] + xi * s[t];
            im += xi * c[t] - xr * s[t];
        }
        out[2 * k] = re;
        out[2 * k + 1] = im;
    }
    return out;
}

std::vector<float> noise(uint32_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(2 * n);
    for (float& x : v) x = d(rng);
    return v;
}

double relativeError(const std::vector<float>& got, const std::vector<double>& want) {
    double maxErr = 0, maxRef = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i])) continue;
        maxErr = std::max(maxErr, std::fabs(double(got[i]) - want[i]));
        maxRef = std::max(maxRef, std::fabs(want[i]));
    }
    return maxRef > 0 ? maxErr / maxRef : maxErr;
}

// Every length the system transforms (convolver 256 and 2,048, note listener 8,192) and a few more,
// through the eight-lane and the four-lane butterflies.
TEST(Fft, MatchesDirectDftBothWays) {
    for (bool wide : {true, false})
    for (uint32_t n : {2u, 4u, 8u, 64u, 128u, 256u, 512u, 1024u, 2048u, 8192u}) {
        allowWideVectors(wide);
        GuardAllocator guard;
        Fft fft{};
        ASSERT_TRUE(fft.init(guard.get(), n));
        std::vector<float> x = noise(n, n);
        // Every bin up to 2,048 points; beyond, every 29th (a stride prime to n reaches all residues).
        const uint32_t every = n > 2048 ? 29 : 1;
        std::vector<double> want = directDft(x, n, 1.0, every);
        std::vector<double> wantInverse = directDft(x, n, -1.0, every);
        std::vector<float> f = x, g = x;
        guard.arm();
        fft.forward(f.data());
        fft.inverse(g.data());
        EXPECT_EQ(guard.disarm(), 0u);
        EXPECT_LT(relativeError(f, want), 1e-5) << "forward n=" << n << (wide ? " wide" : "");
        EXPECT_LT(relativeError(g, wantInverse), 1e-5) << "inverse n=" << n << (wide ? " wide" : "");
        fft.free();
    }
    allowWideVectors(true);
}

// The wide and narrow paths give the same bits, so results do not depend on the processor.
TEST(Fft, WidePathsGiveTheSameBits) {
    for (uint32_t n : {8u, 128u, 256u, 2048u, 8192u}) {
        Fft fft{};
        ASSERT_TRUE(fft.init(nullptr, n));
        std::vector<float> x = noise(n, 3 * n), y = x;
        allowWideVectors(true);
        fft.forward(x.data());
        allowWideVectors(false);
        fft.forward(y.data());
        allowWideVectors(true);
        EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(float)), 0) << n;
        fft.free();
    }
}

TEST(Fft, ForwardThenInverseIsNTimesTheInput) {
    for (uint32_t n : {1u, 2u, 16u, 128u, 256u, 2048u, 8192u, 65536u}) {
        Fft fft{};
        ASSERT_TRUE(fft.init(nullptr, n));
        std::vector<float> x = noise(n, 7 * n);
        std::vector<float> y = x;
        fft.forward(y.data());
        fft.inverse(y.data());
        std::vector<double> scaled(x.size());
        for (size_t i = 0; i < x.size(); ++i) scaled[i] = double(x[i]) * n;
        EXPECT_LT(relativeError(y, scaled), 1e-5) << "n=" << n;
        fft.free();
    }
}

TEST(Fft, ImpulseAndExponential) {
    const uint32_t n = 256;
    Fft fft{};
    ASSERT_TRUE(fft.init(nullptr, n));
    std::vector<float> impulse(2 * n, 0.0f);
    impulse[0] = 1.0f;
    fft.forward(impulse.data());
    for (uint32_t k = 0; k < n; ++k) {
        EXPECT_FLOAT_EQ(impulse[2 * k], 1.0f);
        EXPECT_FLOAT_EQ(impulse[2 * k + 1], 0.0f);
    }
    // e^(2 pi i 3 j / n) lands on bin 3 with magnitude n.
    std::vector<float> wave(2 * n);
    for (uint32_t j = 0; j < n; ++j) {
        wave[2 * j] = float(std::cos(2 * M_PI * 3 * j / n));
        wave[2 * j + 1] = float(std::sin(2 * M_PI * 3 * j / n));
    }
    fft.forward(wave.data());
    for (uint32_t k = 0; k < n; ++k) {
        float expectRe = k == 3 ? float(n) : 0.0f;
        EXPECT_NEAR(wave[2 * k], expectRe, 1e-3) << k;
        EXPECT_NEAR(wave[2 * k + 1], 0.0f, 1e-3) << k;
    }
    fft.free();
    Fft one{};
    ASSERT_TRUE(one.init(nullptr, 1));
    float single[2] = {0.25f, -3.0f};
    one.forward(single);
    EXPECT_EQ(single[0], 0.25f);
    EXPECT_EQ(single[1], -3.0f);
    one.free();
}

TEST(Fft, InitReportsAllocationFailure) {
    GuardAllocator guard;
    guard.armed = true;  // every allocation fails
    Fft fft{};
    EXPECT_FALSE(fft.init(guard.get(), 256));
    guard.armed = false;
    fft.free();
}

}  // namespace
}  // namespace kv
