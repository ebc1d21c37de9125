#include "core/audio/stretch/Stft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kv {
namespace {

TEST(Stft, TransformSizeIsAPowerOfTwoTimesOneThreeOrFiveAtLeastTheBlock) {
    struct Case {
        uint64_t block, fftSize;
    };
    const Case cases[] = {{2646, 3072}, {3840, 4096}, {5292, 6144}, {5760, 6144}, {10584, 12288}, {11520, 12288}};
    for (const Case& c : cases) EXPECT_EQ(Stft::fftSizeFor(c.block), c.fftSize) << c.block;
}

TEST(Stft, WindowIsAKaiserWhoseSquaresSumToOneAlongEveryHop) {
    Stft s{};
    s.configure(nullptr, 2, 2, 5760, 1441);
    s.setWindow(1440);
    EXPECT_EQ(s.analysisOffset, 2880u);
    EXPECT_EQ(s.synthesisOffset, 2880u);
    EXPECT_NEAR(s.analysisWindow[0], 0.015, 0.003);
    EXPECT_NEAR(s.analysisWindow[2880], 0.816, 0.003);
    for (uint64_t p = 0; p < 1440; p += 97) {
        double sum = 0;
        for (uint64_t i = p; i < 5760; i += 1440) sum += double(s.synthesisWindow[i]) * s.synthesisWindow[i];
        EXPECT_NEAR(sum, 1, 1e-5) << p;
    }
    s.free();
}

// Blocks of a constant, analysed and synthesised unchanged one hop apart,
// read back the constant once a whole block has passed since the reset.
TEST(Stft, UnchangedBlocksReadBackTheInput) {
    const uint64_t block = 5760, hop = 1440;
    Stft s{};
    s.configure(nullptr, 2, 2, block, hop + 1);
    s.setWindow(hop);
    s.reset(0.1f);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(s.readOutput(c), 0.0f) << "a reset reads silence";
    std::vector<float> chunk(hop, 0.25f);
    double worst = 0;
    for (int n = 0; n < 12; ++n) {
        for (uint64_t c = 0; c < 2; ++c) s.writeInput(c, chunk.data(), hop);
        s.advanceInput(hop);
        for (uint64_t c = 0; c < 2; ++c) s.analyseChannel(c, 0);
        for (uint64_t c = 0; c < 2; ++c) s.synthesiseChannel(c);
        for (uint64_t i = 0; i < hop; ++i) {
            if (n >= 5) worst = std::max(worst, std::fabs(double(s.readOutput(1)) - 0.25));
            s.advanceOutput(1);
        }
    }
    EXPECT_LT(worst, 1e-4);
    s.free();
}

TEST(Stft, InputWritesWrapAroundTheRing) {
    Stft s{};
    s.configure(nullptr, 1, 1, 8, 3);  // ring of 11
    s.setWindow(2);
    s.reset(0.1f);
    EXPECT_EQ(s.in.inputWrite, 8u);
    const float x[5] = {1, 2, 3, 4, 5};
    s.writeInput(0, x, 5);
    s.advanceInput(5);
    EXPECT_EQ(s.in.inputWrite, 2u);
    EXPECT_EQ(s.in.ring[10], 3.0f);
    EXPECT_EQ(s.in.ring[0], 4.0f);
    EXPECT_EQ(s.in.ring[1], 5.0f);
    s.free();
}

}  // namespace
}  // namespace kv
