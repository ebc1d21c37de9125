#include "core/audio/dsp/Convolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/audio/dsp/Vectors.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

// A decaying noise response, like a room.
std::vector<float> roomResponse(uint32_t length, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(0.0f, 0.5f);
    std::vector<float> h(length);
    for (uint32_t i = 0; i < length; ++i) h[i] = d(rng) * float(std::exp(-3.0 * i / std::max(1u, length)));
    return h;
}

// Dense noise at the start, then sparse clicks reaching across the whole
// response, so direct convolution stays cheap but every partition is used.
std::vector<float> testInput(uint32_t length, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(length, 0.0f);
    for (uint32_t i = 0; i < std::min(length, 1000u); ++i) x[i] = d(rng);
    std::uniform_int_distribution<uint32_t> at(0, length - 1);
    for (int k = 0; k < 40; ++k) x[at(rng)] = d(rng);
    return x;
}

std::vector<double> directConvolution(const std::vector<float>& x, const std::vector<float>& h) {
    std::vector<double> y(x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] == 0.0f) continue;
        const size_t end = std::min(h.size(), x.size() - i);
        for (size_t j = 0; j < end; ++j) y[i + j] += double(x[i]) * h[j];
    }
    return y;
}

double relativeError(const std::vector<float>& got, const std::vector<double>& want) {
    double maxErr = 0, maxRef = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        maxErr = std::max(maxErr, std::fabs(got[i] - want[i]));
        maxRef = std::max(maxRef, std::fabs(want[i]));
    }
    return maxErr / maxRef;
}

// Every stage boundary from one sample to two seconds at 48 kHz, each played
// through blocks of the sizes an audio host asks for (and uneven ones).
TEST(Convolver, EqualsDirectConvolutionWithoutLatency) {
    const uint32_t lengths[] = {1, 2, 127, 128, 129, 300, 1000, 8191, 8192, 8193, 9216, 9217, 20000, 96000};
    const uint32_t blockSizes[] = {1, 32, 64, 128, 256, 441, 512, 1024, 2048, 4096, 0 /* uneven */};
    for (uint32_t length : lengths) {
        std::vector<float> h = roomResponse(length, length);
        std::vector<float> x = testInput(length + 3000, length + 1);
        std::vector<double> want = directConvolution(x, h);
        for (uint32_t block : blockSizes) {
            // The longest responses run through a few sizes only, to keep the test quick;
            // the uneven blocks take the four-lane products and head.
            if (length > 10000 && block != 1 && block != 128 && block != 441 && block != 0) continue;
            allowWideVectors(block != 0);
            GuardAllocator guard;
            Convolver c{};
            ASSERT_TRUE(c.initWithImpulse(guard.get(), h.data(), length));
            std::vector<float> y = x;
            std::mt19937 rng(block);
            std::uniform_int_distribution<uint32_t> uneven(1, 700);
            guard.arm();
            for (size_t at = 0; at < y.size();) {
                uint32_t n = block ? block : uneven(rng);
                n = uint32_t(std::min<size_t>(n, y.size() - at));
                c.process(y.data() + at, n);
                at += n;
            }
            EXPECT_EQ(guard.disarm(), 0u) << "allocated while processing";
            EXPECT_LT(relativeError(y, want), 1e-5) << "length " << length << " block " << block;
            // No latency: the first output sample already carries the response.
            EXPECT_NEAR(y[0], double(x[0]) * h[0], 1e-6);
            c.free();
        }
    }
    allowWideVectors(true);
}

// A tail on its own, from each kind of start: its output is the convolution
// with the response from `from` on, in place (the samples before it count as zero).
TEST(Convolver, TailFromAnyStartEqualsDirectConvolution) {
    const uint32_t length = 30000;  // past the eighth partition from every start
    std::vector<float> h = roomResponse(length, 11);
    std::vector<float> x = testInput(length + 6000, 12);
    for (uint32_t from : {2048u, 4096u, 7168u, 8192u, 9216u}) {
        std::vector<float> part(h);
        std::fill(part.begin(), part.begin() + from, 0.0f);
        std::vector<double> want = directConvolution(x, part);
        GuardAllocator guard;
        TailConvolver t{};
        ASSERT_TRUE(t.init(guard.get(), h.data(), length, from));
        std::vector<float> y(x.size(), 0.0f);
        guard.arm();
        for (size_t at = 0; at < x.size(); at += 300) {
            const uint32_t n = uint32_t(std::min<size_t>(300, x.size() - at));
            t.process(x.data() + at, y.data() + at, n);
        }
        EXPECT_EQ(guard.disarm(), 0u) << "allocated while processing";
        EXPECT_LT(relativeError(y, want), 1e-5) << "from " << from;
        t.free();
    }
}

// A single 1.0 at a given position delays the input by exactly that much.
TEST(Convolver, UnitResponsesDelayExactly) {
    for (uint32_t delay : {0u, 300u, 10000u}) {
        std::vector<float> h(delay + 1, 0.0f);
        h[delay] = 1.0f;
        Convolver c{};
        ASSERT_TRUE(c.initWithImpulse(nullptr, h.data(), uint32_t(h.size())));
        std::vector<float> x = testInput(delay + 4000, 3);
        std::vector<float> y = x;
        c.process(y.data(), uint32_t(y.size()));
        for (size_t i = 0; i < y.size(); ++i) {
            float expect = i >= delay ? x[i - delay] : 0.0f;
            ASSERT_NEAR(y[i], expect, 1e-5) << "delay " << delay << " sample " << i;
        }
        c.free();
    }
}

TEST(Convolver, StagesAndLimits) {
    std::vector<float> h = roomResponse(8193, 1);
    Convolver c{};
    ASSERT_TRUE(c.initWithImpulse(nullptr, h.data(), 8192));
    EXPECT_EQ(c.tail, nullptr);
    c.free();
    ASSERT_TRUE(c.initWithImpulse(nullptr, h.data(), 8193));
    ASSERT_NE(c.tail, nullptr);
    EXPECT_EQ(c.tail->partitions, 1u);
    c.free();
    // Sized for 100 samples: no transform, and a later response is cut to 128.
    ASSERT_TRUE(c.init(nullptr, 100));
    EXPECT_EQ(c.partitions, 0u);
    EXPECT_EQ(c.fft.cosines, nullptr);
    c.setImpulse(h.data(), 1000);
    EXPECT_EQ(c.length, 128u);
    c.free();
}

TEST(Convolver, ResetSilencesAtOnce) {
    std::vector<float> h = roomResponse(20000, 5);
    Convolver c{};
    ASSERT_TRUE(c.initWithImpulse(nullptr, h.data(), 20000));
    std::vector<float> x = testInput(5000, 9);
    c.process(x.data(), 5000);
    c.reset();
    std::vector<float> silence(30000, 0.0f);
    c.process(silence.data(), 30000);
    for (float v : silence) ASSERT_EQ(v, 0.0f);
    c.free();
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The wide path (fused multiply-adds where the processor has them) and the
// narrow one agree within rounding.
TEST(Convolver, WideAndNarrowPathsAgree) {
    std::vector<float> h = roomResponse(12000, 8);
    std::vector<float> x = testInput(15000, 8);
    std::vector<float> outputs[2] = {x, x};
    for (int wide = 0; wide < 2; ++wide) {
        allowWideVectors(wide == 1);
        Convolver c{};
        ASSERT_TRUE(c.initWithImpulse(nullptr, h.data(), 12000));
        for (size_t at = 0; at < x.size(); at += 128) c.process(outputs[wide].data() + at, uint32_t(std::min<size_t>(128, x.size() - at)));
        c.free();
    }
    allowWideVectors(true);
    double maxDiff = 0, maxOut = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        maxDiff = std::max(maxDiff, double(std::fabs(outputs[0][i] - outputs[1][i])));
        maxOut = std::max(maxOut, double(std::fabs(outputs[0][i])));
    }
    EXPECT_LT(maxDiff, 1e-6 * maxOut);
}

}  // namespace
}  // namespace kv
