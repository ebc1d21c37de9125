#include "core/audio/effects/Delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kv {
namespace {

constexpr double kRate = 48000;

// time, feedback, mix, tone, lowcut, pingpong, dry
Processor* makeDelay(float time, float feedback, float mix, float tone, float pingpong, float dry) {
    const float p[7] = {time, feedback, mix, tone, 20, pingpong, dry};
    return Delay::create(nullptr, kRate, p);
}

void run(Processor* p, std::vector<float>& l, std::vector<float>& r, uint32_t channels) {
    for (uint32_t at = 0; at < l.size(); at += 128) {
        float* bufs[2] = {l.data() + at, r.data() + at};
        p->process(p->self, bufs, channels, std::min<uint32_t>(128, uint32_t(l.size()) - at));
    }
}

TEST(Delay, LinesAreSizedForTheLongestSetting) {
    Processor* d = Delay::create(nullptr, kRate, nullptr);
    Processor* c = Chorus::create(nullptr, kRate, nullptr);
    EXPECT_EQ(static_cast<Delay*>(d->self)->left.length, 96004u);
    EXPECT_EQ(static_cast<Chorus*>(c->self)->left.length, 1156u);
    d->destroy(d->self);
    c->destroy(c->self);
}

TEST(Delay, FirstEchoComesOneSampleAfterTheTarget) {
    Processor* p = makeDelay(375, 0, 50, 16000, 0, 1);
    std::vector<float> l(20000, 0.0f), r(20000, 0.0f);
    l[0] = r[0] = 1;
    run(p, l, r, 2);
    EXPECT_EQ(l[0], 1.0f);  // dry
    for (size_t i = 1; i < l.size(); ++i) {
        if (i == 18001) {
            EXPECT_FLOAT_EQ(l[i], 0.5f);
            EXPECT_FLOAT_EQ(r[i], 0.5f);
        } else {
            ASSERT_EQ(l[i], 0.0f) << i;
        }
    }
    p->destroy(p->self);
}

TEST(Delay, PingPongAlternatesSides) {
    Processor* p = makeDelay(100, 50, 100, 16000, 1, 0);
    std::vector<float> l(20000, 0.0f), r(20000, 0.0f);
    l[0] = r[0] = 1;
    run(p, l, r, 2);
    const size_t first = 4801, second = 9602;
    EXPECT_FLOAT_EQ(l[first], 1.0f);  // (xL + xR) / 2 into the left line
    EXPECT_EQ(r[first], 0.0f);
    // The second echo went through the feedback filters (which spread it a
    // little); with the filters nearly open it carries half the first.
    double sumL = 0, sumR = 0;
    for (size_t i = second - 5; i < second + 10; ++i) {
        sumL += std::fabs(l[i]);
        sumR += r[i];
    }
    EXPECT_EQ(sumL, 0.0);
    EXPECT_NEAR(sumR, 0.5, 0.03);
    p->destroy(p->self);
}

TEST(Delay, DarkToneShapesOnlyTheRepeats) {
    Processor* p = makeDelay(50, 95, 100, 1000, 0, 0);
    std::vector<float> l(48000, 0.0f), r(48000, 0.0f);
    for (int i = 0; i < 64; ++i) l[i] = r[i] = (i % 2) ? 1.0f : -1.0f;  // a burst of the highest frequency
    run(p, l, r, 2);
    auto energy = [&](size_t from) {
        double e = 0;
        for (size_t i = from; i < from + 2400; ++i) e += double(l[i]) * l[i];
        return e;
    };
    const double first = energy(2400 - 200), second = energy(4800 - 200);
    EXPECT_NEAR(first, 64.0, 1e-3);  // the first echo is the unfiltered input
    EXPECT_LT(second, first * 0.01);  // a 1 kHz low-pass took the high burst away
    p->destroy(p->self);
}

TEST(Delay, DryOffAndNoMixIsSilent) {
    Processor* p = makeDelay(20, 50, 0, 4500, 0, 0);
    std::vector<float> l(4800, 0.5f), r(4800, -0.5f);
    run(p, l, r, 2);
    for (size_t i = 0; i < l.size(); ++i) ASSERT_EQ(l[i] + std::fabs(r[i]), 0.0f) << i;
    p->destroy(p->self);
}

TEST(Delay, StopsAfterAMinuteOfSilenceAndResumesWithItsLines) {
    Processor* p = makeDelay(2000, 95, 100, 16000, 0, 0);
    std::vector<float> l(128, 0.0f), r(128, 0.0f);
    l[0] = r[0] = 1;
    float* bufs[2] = {l.data(), r.data()};
    p->process(p->self, bufs, 2, 128);
    // Every two seconds another echo; after 60 s of silence they stop being heard.
    float heardLate = 0, heardAfterStop = 0;
    const uint32_t blocks = uint32_t(70 * kRate / 128);
    for (uint32_t b = 1; b < blocks; ++b) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        p->process(p->self, bufs, 2, 128);
        float peak = 0;
        for (float v : l) peak = std::max(peak, std::fabs(v));
        const double seconds = b * 128 / kRate;
        if (seconds > 55 && seconds < 59.9) heardLate = std::max(heardLate, peak);
        if (seconds > 60.1) heardAfterStop = std::max(heardAfterStop, peak);
    }
    EXPECT_GT(heardLate, 0.01f);
    EXPECT_EQ(heardAfterStop, 0.0f);
    // A non-zero sample resumes it with what the lines still hold.
    float resumed = 0;
    for (uint32_t b = 0; b < uint32_t(2.1 * kRate / 128); ++b) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        if (b == 0) l[5] = 1e-6f;
        p->process(p->self, bufs, 2, 128);
        for (float v : l) resumed = std::max(resumed, std::fabs(v));
    }
    EXPECT_GT(resumed, 0.01f);
    p->destroy(p->self);
}

TEST(Delay, MonoFeedsTheRightLineButNeverHearsIt) {
    Processor* p = makeDelay(20, 0, 100, 16000, 0, 1);
    std::vector<float> l(2000, 0.0f), r(2000, 7.0f);
    l[0] = 1;
    run(p, l, r, 1);
    EXPECT_FLOAT_EQ(l[961], 1.0f);
    for (float v : r) ASSERT_EQ(v, 7.0f);
    p->destroy(p->self);
}

TEST(Chorus, LinesSwingAroundTwelveMillisecondsInOppositeDirections) {
    const float params[4] = {0.05f, 3, 100, 0};
    Processor* p = Chorus::create(nullptr, kRate, params);
    std::vector<float> l(2000, 0.0f), r(2000, 0.0f);
    l[0] = r[0] = 1;
    run(p, l, r, 2);
    // 12 ms + (1 +- sin) x 1.5 ms, the phase barely moving: both near 648 samples,
    // the left a little later than the right once the phase has grown.
    double sumL = 0, sumR = 0, centreL = 0, centreR = 0;
    for (size_t i = 0; i < l.size(); ++i) {
        sumL += l[i];
        sumR += r[i];
        centreL += l[i] * double(i);
        centreR += r[i] * double(i);
    }
    EXPECT_NEAR(sumL, 0.9, 1e-3);
    EXPECT_NEAR(sumR, 0.9, 1e-3);
    centreL /= sumL;
    centreR /= sumR;
    EXPECT_NEAR(centreL, 648.3, 0.2);
    EXPECT_NEAR(centreR, 647.7, 0.2);
    EXPECT_GT(centreL, centreR);
    p->destroy(p->self);
}

}  // namespace
}  // namespace kv
