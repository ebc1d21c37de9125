#include "core/audio/effects/Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "core/audio/effects/Clipper.h"
#include "core/audio/effects/Drive.h"

namespace kv {
namespace {

TEST(Oversampler, FilterIsSymmetricWithUnitSumAndBalancedPhases) {
    Oversampler o;
    Oversampler::init(&o);
    double sum = 0;
    for (int i = 0; i < 128; ++i) {
        sum += o.taps[i];
        EXPECT_EQ(o.taps[i], o.taps[127 - i]) << i;
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    for (int p = 0; p < 4; ++p) {
        double s = 0;
        for (int j = 0; j < 32; ++j) s += o.phases[p][j];
        EXPECT_NEAR(s, 1.0, 4e-6) << "phase " << p;
    }
}

TEST(Oversampler, StepCrossesHalfAfterThirtyOneSamplesAndSettles) {
    Oversampler o;
    Oversampler::init(&o);
    std::vector<float> y;
    for (int n = 0; n < 100; ++n) {
        float u[4];
        Oversampler::up(&o, 1.0f, u);
        y.push_back(Oversampler::down(&o, u));
    }
    // Crosses one half between the 31st and the 32nd output.
    EXPECT_LT(y[30], 0.5f);
    EXPECT_GT(y[31], 0.5f);
    for (int n = 61; n < 100; ++n) EXPECT_NEAR(y[n], 1.0f, 1e-6f) << n;
}

TEST(Oversampler, ResetLeavesNothingBehind) {
    Oversampler o;
    Oversampler::init(&o);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-1, 1);
    for (int n = 0; n < 300; ++n) {
        float u[4];
        Oversampler::up(&o, d(rng), u);
        Oversampler::down(&o, u);
    }
    Oversampler::reset(&o);
    for (int n = 0; n < 200; ++n) {
        float u[4];
        Oversampler::up(&o, 0.0f, u);
        for (float v : u) EXPECT_EQ(v, 0.0f);
        EXPECT_EQ(Oversampler::down(&o, u), 0.0f);
    }
}

// Power (dB below the fundamental) of every component but the 15 kHz tone in
// one second at 48 kHz; bins are 1 Hz wide, so a rectangular window is exact.
double aliasDb(const std::vector<float>& y) {
    const size_t n = y.size();
    auto power = [&](double f) {
        std::complex<double> s = 0;
        for (size_t i = 0; i < n; ++i) s += double(y[i]) * std::polar(1.0, -2 * M_PI * f * double(i) / 48000.0);
        return std::norm(s);
    };
    const double fundamental = power(15000);
    // Odd harmonics of a symmetric shaper, folded into 0..24 kHz.
    double aliases = 0;
    for (int k = 3; k <= 41; k += 2) {
        int f = (15000 * k) % 48000;
        if (f > 24000) f = 48000 - f;
        if (f != 15000) aliases += power(f);
    }
    return 10 * std::log10(aliases / fundamental);
}

// The drive's shaper at the engine rate, and the same shaper run through
// the oversampler. The figures go to the report.
TEST(Oversampler, CutsTheAliasingOfTheDriveShaper) {
    const float gain = 14, norm = 0.35f / std::tanh(0.35f * gain);
    std::vector<float> plain(48000), over(48000);
    Oversampler o;
    Oversampler::init(&o);
    for (int i = 0; i < 48000; ++i) {
        const float x = 0.5f * float(std::sin(2 * M_PI * 15000.0 * i / 48000.0));
        plain[i] = norm * std::tanh(gain * x);
        float u[4];
        Oversampler::up(&o, x, u);
        for (float& v : u) v = norm * std::tanh(gain * v);
        over[i] = Oversampler::down(&o, u);
    }
    const double without = aliasDb(plain), with = aliasDb(std::vector<float>(over.begin() + 1000, over.end()));
    std::printf("aliasing of a 15 kHz sine through the drive shaper: %.1f dB without, %.1f dB with 4x oversampling\n",
                without, with);
    EXPECT_GT(without, -20.0);
    EXPECT_LT(with, without - 20);
}

// The clipper's stated latency is the delay measured on a signal below its knee.
TEST(Clipper, StatedLatencyIsTheMeasuredOne) {
    const float params[3] = {0, 0, 100};  // knee starts 9 dB below full scale
    Processor* p = Clipper::create(nullptr, 48000, params);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> d(-0.1f, 0.1f);
    std::vector<float> in(4096), out;
    for (float& v : in) v = d(rng);
    out = in;
    float* bufs[1] = {out.data()};
    p->process(p->self, bufs, 1, uint32_t(out.size()));
    uint32_t best = 0;
    double bestCorr = -1;
    for (uint32_t lag = 0; lag < 100; ++lag) {
        double c = 0;
        for (size_t i = lag; i < in.size(); ++i) c += double(out[i]) * in[i - lag];
        if (c > bestCorr) {
            bestCorr = c;
            best = lag;
        }
    }
    EXPECT_EQ(best, p->latency);
    for (size_t i = 31; i < in.size(); ++i) ASSERT_EQ(out[i], in[i - 31]) << i;
    p->destroy(p->self);
}

struct ClipCase {
    float drive, ceiling, knee;
    bool square;                              // else a sine
    double expectPeakAbove, expectPeakBelow;  // of the settled output
};

TEST(Clipper, LimitsPeaksNearTheCeiling) {
    const ClipCase cases[] = {
        // A full-scale square driven by 6 dB, hard knee: near 1, small band-limited overshoots.
        {6, 0, 0, true, 0.95, 1.2},
        // Sines driven far past the ceiling stay within a few per cent of it.
        {12, -1, 100, false, 0.85, 0.93},
        {24, -18, 50, false, 0.11, 0.15},
        {18, -6, 0, false, 0.48, 0.53},
    };
    for (const auto& c : cases) {
        const float params[3] = {c.drive, c.ceiling, c.knee};
        Processor* p = Clipper::create(nullptr, 48000, params);
        std::vector<float> x(9600);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = c.square ? ((i / 48) % 2 ? 1.0f : -1.0f) : float(std::sin(2 * M_PI * 500.0 * (i + 12) / 48000));
        float* bufs[1] = {x.data()};
        p->process(p->self, bufs, 1, uint32_t(x.size()));
        float peak = 0, plateau = 0;
        for (size_t i = 200; i < x.size(); ++i) {
            peak = std::max(peak, std::fabs(x[i]));
            if ((i - 31) % 48 == 24) plateau = std::max(plateau, std::fabs(x[i]));  // middle of a half wave
        }
        EXPECT_LT(peak, c.expectPeakBelow) << c.drive << " " << c.ceiling << " " << c.knee;
        EXPECT_GT(plateau, c.expectPeakAbove) << c.drive << " " << c.ceiling << " " << c.knee;
        EXPECT_NEAR(plateau, std::pow(10.0, c.ceiling / 20.0), 0.05 * std::pow(10.0, c.ceiling / 20.0));
        p->destroy(p->self);
    }
}

TEST(Clipper, KneeStartsNineDecibelsBelowAtFullWidth) {
    const float params[3] = {0, -1, 100};
    Processor* p = Clipper::create(nullptr, 48000, params);
    auto* c = static_cast<Clipper*>(p->self);
    EXPECT_NEAR(c->kneeStart, std::pow(10.0, -10.0 / 20), 1e-6);
    p->setParam(p->self, 0, INFINITY);
    EXPECT_EQ(c->params[0], 0.0f);
    EXPECT_EQ(c->driveGain, 1.0f);
    p->destroy(p->self);
}

TEST(Drive, NormalisedShaperLevels) {
    // With the filters open as far as they go, a quiet low sine is amplified by
    // about 0.35 * gain / tanh(0.35 * gain), and a loud one is held near 0.35.
    const float params[3] = {14, 20, 16000};
    struct Case {
        float amplitude, expectLow, expectHigh;
    } cases[] = {{0.001f, 0.0047f, 0.0051f}, {1.0f, 0.33f, 0.47f}};
    for (const auto& c : cases) {
        Processor* p = Drive::create(nullptr, 48000, params);
        std::vector<float> x(48000);
        for (size_t i = 0; i < x.size(); ++i) x[i] = c.amplitude * float(std::sin(2 * M_PI * 1000.0 * i / 48000));
        float* bufs[1] = {x.data()};
        p->process(p->self, bufs, 1, uint32_t(x.size()));
        float peak = 0;
        for (size_t i = 4800; i < x.size(); ++i) peak = std::max(peak, std::fabs(x[i]));
        EXPECT_GT(peak, c.expectLow) << c.amplitude;
        EXPECT_LT(peak, c.expectHigh) << c.amplitude;
        p->destroy(p->self);
    }
}

TEST(Drive, NegativeGainTurnsTheShaperOff) {
    Processor* p = Drive::create(nullptr, 48000, nullptr);
    p->setParam(p->self, 0, -3);
    EXPECT_EQ(static_cast<Drive*>(p->self)->gain, 0.0f);
    p->destroy(p->self);
}

}  // namespace
}  // namespace kv
