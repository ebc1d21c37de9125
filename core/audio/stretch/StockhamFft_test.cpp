#include "core/audio/stretch/StockhamFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace kv {
namespace {

struct Split {
    std::vector<float> re, im;
};

Split noise(uint64_t p, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1, 1);
    Split s{std::vector<float>(p), std::vector<float>(p)};
    for (uint64_t i = 0; i < p; ++i) {
        s.re[i] = d(rng);
        s.im[i] = d(rng);
    }
    return s;
}

// The defining sum in double precision, the outside reference.
std::vector<std::complex<double>> directDft(const Split& x, int sign) {
    const uint64_t p = x.re.size();
    std::vector<std::complex<double>> out(p), roots(p);
    for (uint64_t t = 0; t < p; ++t) roots[t] = std::polar(1.0, sign * 2 * M_PI * double(t) / double(p));
    for (uint64_t k = 0; k < p; ++k) {
        std::complex<double> sum = 0;
        for (uint64_t m = 0; m < p; ++m) sum += std::complex<double>(x.re[m], x.im[m]) * roots[(m * k) % p];
        out[k] = sum;
    }
    return out;
}

double relativeError(const Split& got, const std::vector<std::complex<double>>& want) {
    double err = 0, norm = 0;
    for (uint64_t k = 0; k < want.size(); ++k) {
        err += std::norm(std::complex<double>(got.re[k], got.im[k]) - want[k]);
        norm += std::norm(want[k]);
    }
    return std::sqrt(err / norm);
}

TEST(StockhamFft, MatchesTheDirectSumBothWaysForEverySizeUpTo4096) {
    for (uint64_t p = 2; p <= 4096; p *= 2) {
        StockhamFft fft{};
        fft.init(nullptr, p);
        const Split in = noise(p, uint32_t(p));
        const Split copy = in;
        Split out{std::vector<float>(p), std::vector<float>(p)};
        fft.forwardAll(in.re.data(), in.im.data(), out.re.data(), out.im.data());
        EXPECT_LT(relativeError(out, directDft(in, -1)), 1e-5) << "P = " << p;
        EXPECT_EQ(in.re, copy.re) << "input changed, P = " << p;
        EXPECT_EQ(in.im, copy.im) << "input changed, P = " << p;
        fft.inverseAll(in.re.data(), in.im.data(), out.re.data(), out.im.data());
        EXPECT_LT(relativeError(out, directDft(in, 1)), 1e-5) << "P = " << p;
        fft.free();
    }
}

TEST(StockhamFft, ForwardThenInverseGivesPTimesTheInput) {
    for (uint64_t p : {2u, 8u, 1024u, 2048u}) {
        StockhamFft fft{};
        fft.init(nullptr, p);
        const Split in = noise(p, 7);
        Split mid{std::vector<float>(p), std::vector<float>(p)};
        Split back = mid;
        fft.forwardAll(in.re.data(), in.im.data(), mid.re.data(), mid.im.data());
        fft.inverseAll(mid.re.data(), mid.im.data(), back.re.data(), back.im.data());
        double worst = 0;
        for (uint64_t i = 0; i < p; ++i) {
            worst = std::max(worst, std::fabs(back.re[i] / double(p) - in.re[i]));
            worst = std::max(worst, std::fabs(back.im[i] / double(p) - in.im[i]));
        }
        EXPECT_LT(worst, 1e-5) << "P = " << p;
        fft.free();
    }
}

TEST(StockhamFft, SmallCasesByHand) {
    StockhamFft fft{};
    fft.init(nullptr, 2);
    float re[2] = {3, 5}, im[2] = {1, -1}, oRe[2], oIm[2];
    fft.forwardAll(re, im, oRe, oIm);
    EXPECT_EQ(oRe[0], 8);
    EXPECT_EQ(oIm[0], 0);
    EXPECT_EQ(oRe[1], -2);
    EXPECT_EQ(oIm[1], 2);

    fft.init(nullptr, 4);
    float r4[4] = {1, 0, 0, 0}, i4[4] = {0, 0, 0, 0}, o4r[4], o4i[4];
    fft.forwardAll(r4, i4, o4r, o4i);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(o4r[k], 1);
        EXPECT_EQ(o4i[k], 0);
    }

    // An impulse at index 1 gives e^(-2 pi i k / P) in natural order.
    fft.init(nullptr, 64);
    std::vector<float> r(64, 0), i(64, 0), outR(64), outI(64);
    r[1] = 1;
    fft.forwardAll(r.data(), i.data(), outR.data(), outI.data());
    for (int k = 0; k < 64; ++k) {
        EXPECT_NEAR(outR[k], std::cos(-2 * M_PI * k / 64), 1e-6) << k;
        EXPECT_NEAR(outI[k], std::sin(-2 * M_PI * k / 64), 1e-6) << k;
    }
    fft.free();
}

}  // namespace
}  // namespace kv
