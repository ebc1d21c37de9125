#include "core/audio/dsp/Loudness.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/audio/dsp/DspSignals.h"

namespace kv {
namespace {

struct Segment {
    double seconds;
    double dbfs;  // peak of each channel's sine; -200 = silence
};

// Stereo 1 kHz sines in segments of given levels, as the EBU loudness test
// signals are made (durations shortened to keep the test quick).
std::vector<float> segments(const std::vector<Segment>& parts, double rate, double hz = 1000, double phase = 0) {
    std::vector<float> v;
    uint64_t i = 0;
    double totalFrames = 0;
    for (const Segment& s : parts) totalFrames += double(uint64_t(s.seconds * rate));
    for (const Segment& s : parts) {
        const double a = std::pow(10.0, s.dbfs / 20);
        const uint64_t n = uint64_t(s.seconds * rate);
        for (uint64_t k = 0; k < n; ++k, ++i) {
            float x = float(a * std::sin(2 * M_PI * hz * double(i) / rate + phase));
            // 10 ms fades at the ends: a sine that starts at full swing rings
            // past its level between the samples of any interpolator.
            const double fade = 0.01 * rate, total = totalFrames;
            if (double(i) < fade) x *= float(0.5 - 0.5 * std::cos(M_PI * double(i) / fade));
            if (double(i) > total - fade) x *= float(0.5 - 0.5 * std::cos(M_PI * (total - double(i)) / fade));
            v.push_back(x);
            v.push_back(x);
        }
    }
    return v;
}

struct Reference {
    double integrated;
    double truePeak;
};

Reference libebur128(const std::vector<float>& stereo, double rate) {
    ebur128_state* st = ebur128_init(2, (unsigned long)rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(st, stereo.data(), stereo.size() / 2);
    Reference r{};
    ebur128_loudness_global(st, &r.integrated);
    double left = 0, right = 0;
    ebur128_true_peak(st, 0, &left);
    ebur128_true_peak(st, 1, &right);
    r.truePeak = 20 * std::log10(std::max(left, right));
    ebur128_destroy(&st);
    return r;
}

TEST(Loudness, AgreesWithLibebur128OnTestSignals) {
    struct Case {
        const char* what;
        std::vector<float> signal;
        double rate;
    };
    // Band-limited noise: 40 tones of random frequency (below 8 kHz) and
    // phase, each stepped by a rotation rather than a sine per sample.
    std::vector<float> noise(2 * 48000 * 4, 0.0f);
    {
        std::mt19937 rng(4);
        std::uniform_real_distribution<double> f(40, 8000), p(0, 2 * M_PI);
        for (int t = 0; t < 40; ++t) {
            const double step = 2 * M_PI * f(rng) / 48000;
            for (int c = 0; c < 2; ++c) {
                const double start = p(rng);
                double re = std::cos(start), im = std::sin(start);
                const double cr = std::cos(step), ci = std::sin(step);
                for (size_t i = 0; i < noise.size() / 2; ++i) {
                    noise[2 * i + c] += float(0.02 * im);
                    const double nr = re * cr - im * ci;
                    im = re * ci + im * cr;
                    re = nr;
                }
            }
        }
    }
    std::vector<float> pluck;
    for (int k = 0; k < 6; ++k) {
        std::vector<float> p = pluckedString(noteHz(40 + 5 * k), 44100, 44100, 0.6, k);
        for (float x : p) {
            pluck.push_back(x);
            pluck.push_back(0.5f * x);
        }
    }
    const Case cases[] = {
        {"1 kHz at -23 dBFS", segments({{4, -23}}, 48000), 48000},
        {"1 kHz at -33 dBFS", segments({{4, -33}}, 48000), 48000},
        {"-36, -23, -36 dBFS (relative gate)", segments({{1, -36}, {3, -23}, {1, -36}}, 48000), 48000},
        {"-72, -36, -23, -36, -72 dBFS (absolute gate)",
         segments({{1, -72}, {1, -36}, {3, -23}, {1, -36}, {1, -72}}, 48000), 48000},
        {"-26, -20, -26 dBFS at 44.1 kHz", segments({{1, -26}, {3, -20}, {1, -26}}, 44100), 44100},
        {"band-limited noise", noise, 48000},
        {"plucked strings at 44.1 kHz", pluck, 44100},
    };
    for (const Case& c : cases) {
        Loudness ours;
        measureLoudness(c.signal.data(), c.signal.size() / 2, c.rate, &ours, nullptr);
        Reference ref = libebur128(c.signal, c.rate);
        EXPECT_NEAR(ours.integrated, ref.integrated, 0.1) << c.what;
        EXPECT_NEAR(ours.truePeak, ref.truePeak, 0.1) << c.what;
    }
}

// True peak test signals: a sine at a quarter of the rate whose samples miss
// its crests by a given phase; the true peak is the sine's amplitude.
TEST(Loudness, TruePeakBetweenSamples) {
    for (double degrees : {0.0, 45.0, 60.0, 67.5, 88.2}) {
        std::vector<float> s = segments({{1, -6.0206}}, 48000, 12000, degrees * M_PI / 180);
        Loudness ours;
        measureLoudness(s.data(), s.size() / 2, 48000, &ours, nullptr);
        Reference ref = libebur128(s, 48000);
        EXPECT_NEAR(ours.truePeak, -6.02, 0.1) << degrees;
        EXPECT_NEAR(ours.truePeak, ref.truePeak, 0.1) << degrees;
    }
}

TEST(Loudness, CalibrationAndLimits) {
    // -20 dBFS 997 Hz on both channels reads -20 LUFS; full scale on one channel -3.01.
    std::vector<float> both = segments({{10, -20}}, 48000, 997);
    Loudness l;
    measureLoudness(both.data(), both.size() / 2, 48000, &l, nullptr);
    EXPECT_NEAR(l.integrated, -20.0, 0.01);
    std::vector<float> one = segments({{10, 0}}, 48000, 997);
    for (size_t i = 1; i < one.size(); i += 2) one[i] = 0;
    measureLoudness(one.data(), one.size() / 2, 48000, &l, nullptr);
    EXPECT_NEAR(l.integrated, -3.01, 0.01);
    // 350 ms: no loudness but peaks; 2.9 s: integrated but no short-term maximum.
    std::vector<float> shortOne = segments({{0.35, -10}}, 48000);
    measureLoudness(shortOne.data(), shortOne.size() / 2, 48000, &l, nullptr);
    EXPECT_TRUE(std::isinf(l.integrated) && l.integrated < 0);
    EXPECT_TRUE(std::isinf(l.shortTermMaximum));
    EXPECT_NEAR(l.samplePeak, -10, 0.01);
    std::vector<float> under3 = segments({{2.9, -10}}, 48000);
    measureLoudness(under3.data(), under3.size() / 2, 48000, &l, nullptr);
    EXPECT_FALSE(std::isinf(l.integrated));
    EXPECT_TRUE(std::isinf(l.shortTermMaximum));
    std::vector<float> longer = segments({{4, -10}}, 48000);
    measureLoudness(longer.data(), longer.size() / 2, 48000, &l, nullptr);
    EXPECT_NEAR(l.shortTermMaximum, l.integrated, 0.05);
    // A full-scale square wave clips every sample and peaks between them.
    std::vector<float> square(2 * 48000);
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 2) % 48 < 24 ? 1.0f : -1.0f;
    measureLoudness(square.data(), 48000, 48000, &l, nullptr);
    EXPECT_EQ(l.samplePeak, 0.0);
    EXPECT_EQ(l.clippedSamples, 2u * 48000);
    EXPECT_GT(l.truePeak, 0.0);
    // Silence.
    std::vector<float> silence(2 * 48000, 0.0f);
    measureLoudness(silence.data(), 48000, 48000, &l, nullptr);
    EXPECT_TRUE(std::isinf(l.integrated));
    EXPECT_TRUE(std::isinf(l.truePeak));
    EXPECT_EQ(l.clippedSamples, 0u);
}

TEST(OctaveBands, ToneLandsInItsBand) {
    // A 1 kHz sine of amplitude 0.5 has a mean square of 0.125 (-9.03 dB) and the bands peak at 0 dB.
    std::vector<float> s = segments({{2, 20 * std::log10(0.5)}}, 48000, 1000);
    BandLevels b;
    octaveBandLevels(s.data(), s.size() / 2, 48000, &b);
    EXPECT_NEAR(b.levels[5], -9.03, 0.1);
    for (uint32_t k = 0; k < kOctaveBands; ++k) {
        if (k != 5) {
            EXPECT_LT(b.levels[k], b.levels[5] - 10) << k;
        }
    }
    std::vector<float> at44(2 * 44100, 0.1f), at32(2 * 32000, 0.1f), silence(2 * 1000, 0.0f);
    at44[0] = 0.9f;
    at32[0] = 0.9f;
    octaveBandLevels(at44.data(), 44100, 44100, &b);
    for (double v : b.levels) EXPECT_FALSE(std::isinf(v));
    octaveBandLevels(at32.data(), 32000, 32000, &b);
    EXPECT_TRUE(std::isinf(b.levels[9]));
    EXPECT_FALSE(std::isinf(b.levels[8]));
    octaveBandLevels(silence.data(), 1000, 48000, &b);
    for (double v : b.levels) EXPECT_TRUE(std::isinf(v));
}

}  // namespace
}  // namespace kv
