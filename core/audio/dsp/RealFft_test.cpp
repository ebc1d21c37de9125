#include "core/audio/dsp/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/audio/dsp/ConvolverKernels.h"
#include "core/audio/dsp/Vectors.h"

namespace kv {
namespace {

// Bins 0..n/2 of the DFT of real samples, in double precision.
std::vector<double> directHalfSpectrum(const std::vector<float>& x) {
    const size_t n = x.size();
    std::vector<double> out(n + 2);
    for (size_t k = 0; k <= n / 2; ++k) {
        double re = 0, im = 0;
        for (size_t j = 0; j < n; ++j) {
            const double angle = -2.0 * M_PI * double((k * j) % n) / double(n);
            re += x[j] * std::cos(angle);
            im += x[j] * std::sin(angle);
        }
        out[2 * k] = re;
        out[2 * k + 1] = im;
    }
    return out;
}

// The two lengths the convolver transforms, on both paths: the forward
// transform against the direct sum, and back to n times the samples.
TEST(RealFft, MatchesTheDirectSumAndRoundTrips) {
    for (bool wide : {true, false})
        for (uint32_t n : {256u, 2048u}) {
            allowWideVectors(wide);
            Fft full{}, half{};
            ASSERT_TRUE(full.init(nullptr, n));
            ASSERT_TRUE(half.init(nullptr, n / 2));
            std::mt19937 rng(n);
            std::uniform_real_distribution<float> d(-1.0f, 1.0f);
            std::vector<float> x(n);
            for (float& v : x) v = d(rng);
            const uint32_t blocks = (n / 2 + 1 + 7) / 8;
            std::vector<float> work(n), split(16 * blocks, -1.0f), interleaved(n + 2);
            realForward(half, full, x.data(), work.data(), split.data(), 1);
            joinSpectrum(split.data(), interleaved.data(), n / 2 + 1);
            const std::vector<double> want = directHalfSpectrum(x);
            double maxErr = 0, maxRef = 0;
            for (size_t i = 0; i < want.size(); ++i) {
                maxErr = std::max(maxErr, std::fabs(interleaved[i] - want[i]));
                maxRef = std::max(maxRef, std::fabs(want[i]));
            }
            EXPECT_LT(maxErr / maxRef, 1e-6) << n << (wide ? " wide" : "");
            for (uint32_t k = n / 2 + 1; k < 8 * blocks; ++k) EXPECT_EQ(split[16 * (k / 8) + k % 8], 0.0f) << "padding";
            realInverse(half, full, split.data(), work.data());
            double backErr = 0;
            for (uint32_t j = 0; j < n; ++j) backErr = std::max(backErr, std::fabs(work[j] / double(n) - x[j]));
            EXPECT_LT(backErr, 1e-6) << n << (wide ? " wide" : "");
            full.free();
            half.free();
        }
    allowWideVectors(true);
}

}  // namespace
}  // namespace kv
