// The amp against hand-worked values: its parameter rule, derived gains and
// corners, tone stack and cabinet curves (reference values from scipy's
// bilinear transform and freqz over the same component values and
// cookbook bands; the table's values are floats, hence 1e-6), the miked
// cabinets' responses, latency and silence.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "core/audio/effects/Amp.h"
#include "core/audio/effects/AmpCabinet.h"
#include "core/audio/effects/SyntheticCabinets.h"
#include "core/model/DeviceKinds.h"

namespace kv {
namespace {

enum : uint32_t { kVoicing = 0, kGain = 1, kBass = 2, kMiddle = 3, kTreble = 4, kGate = 8, kCabinet = 9,
                  kPickup = 11, kTight = 14, kLookAhead = 19, kRibbon = 20, kMic = 21, kMicPlace = 22 };

std::vector<float> defaults() {
    const DeviceKindInfo* info = deviceKindInfo(kDeviceAmp);
    std::vector<float> p(info->paramCount);
    for (uint32_t i = 0; i < info->paramCount; ++i) p[i] = info->params[i].defaultValue;
    return p;
}

Amp* makeAmp(std::vector<float> p, double rate = 48000) {
    return static_cast<Amp*>(Amp::create(nullptr, rate, p.data())->self);
}

TEST(Amp, ParameterRule) {
    EXPECT_EQ(ampParamValue(kPickup, 2), 2.0f);  // past the range: no pickup stage
    EXPECT_EQ(ampParamValue(kPickup, 1.4f), 1.0f);
    EXPECT_EQ(ampParamValue(kVoicing, NAN), 0.0f);
    EXPECT_EQ(ampParamValue(kGain, INFINITY), 0.0f);
    EXPECT_EQ(ampParamValue(kGain, 12), 10.0f);
    EXPECT_EQ(ampParamValue(kVoicing, 2.4f), 2.0f);
    EXPECT_EQ(ampParamValue(kVoicing, 2.5f), 3.0f);

    std::vector<float> p = defaults();
    p[kPickup] = 2;
    Amp* amp = makeAmp(p);
    EXPECT_TRUE(amp->pickupOff);
    EXPECT_EQ(amp->pickupGain, 1.0f);
    Amp::setParam(amp, kVoicing, NAN);
    Amp::setParam(amp, kGain, NAN);
    EXPECT_EQ(amp->voicing, &kAmpVoicings[0]);
    EXPECT_NEAR(amp->inputGain, std::pow(10.0, -14 / 20.0), 1e-6);  // Clean at gain 0: -14 dB
    Amp::destroy(amp);
}

TEST(Amp, DerivedGainsAndCorners) {
    std::vector<float> p = defaults();
    p[kVoicing] = 3;
    p[kGain] = 5;
    p[kTight] = 0;
    Amp* amp = makeAmp(p);
    // High Gain at 5: -2 + 40 x 0.5 = 18 dB.
    EXPECT_NEAR(amp->inputGain, std::pow(10.0, 18 / 20.0), 1e-5);
    // Tight 0: the high-pass at 0.6 x 90 Hz is 3 dB down there (Q 0.707).
    const double w = 2 * M_PI * 54 / 48000;
    EXPECT_NEAR(biquadMagnitude(amp->channels[0].tight, w), 0.7072, 1e-3);
    // Later stages' high-pass corners at a quarter of the table: 320 / 4 = 80 Hz at 192 kHz.
    EXPECT_NEAR(amp->stageHighPole[1], std::exp(-2 * M_PI * 80 / 192000), 1e-7);
    EXPECT_NEAR(amp->stageHighPole[0], std::exp(-2 * M_PI * 30 / 192000), 1e-7);  // stage 1 keeps its corner
    Amp::destroy(amp);
}

TEST(Amp, ToneStackCurveAtTheOversampledRate) {
    std::vector<float> p = defaults();
    p[kVoicing] = 3;  // component row 3
    p[kTreble] = 6;
    p[kMiddle] = 6;
    p[kBass] = 5;
    Amp* amp = makeAmp(p);
    struct Point {
        double hz, magnitude;
    } points[] = {{100, 0.2812092313546717}, {1000, 0.2671269232883772}, {5000, 0.6030313399711348}};
    for (const Point& pt : points) {
        const std::complex<double> z = std::polar(1.0, -2 * M_PI * pt.hz / 192000);
        std::complex<double> num = 0, den = 0, zk = 1;
        for (int k = 0; k < 4; ++k, zk *= z) {
            num += amp->toneB[k] * zk;
            den += amp->toneA[k] * zk;
        }
        EXPECT_NEAR(std::abs(num / den), pt.magnitude, 1e-6 * pt.magnitude + 1e-9) << pt.hz;
    }
    Amp::destroy(amp);
}

TEST(Amp, FilterCabinetCurves) {
    struct Point {
        uint32_t cabinet;
        double hz, magnitude;
    } points[] = {{1, 100, 0.5080964438023382},  {1, 1000, 0.7639826210767108}, {1, 3000, 2.313014706737274},
                  {1, 5000, 0.828047875708433},  {4, 100, 0.6095991524633764}, {4, 1000, 0.980674705841762},
                  {4, 3000, 1.6515779849941743}, {4, 5000, 0.7535916267165288}};
    for (const Point& pt : points)
        EXPECT_NEAR(ampCabinetResponse(pt.cabinet, pt.hz, 48000, 0, 0), pt.magnitude, 1e-6 * pt.magnitude) << pt.cabinet << " " << pt.hz;
    for (double hz : {20.0, 440.0, 19000.0}) EXPECT_EQ(ampCabinetResponse(0, hz, 48000, 0, 0), 1.0);
    EXPECT_EQ(ampCabinetResponse(9, 440, 48000, 0, 0), 1.0);  // above 8: row 0
    EXPECT_EQ(ampCabinetResponse(5, 24000, 48000, 0, 0), 0.0);
    EXPECT_EQ(ampCabinetResponse(7, 30000, 48000, 2, 3), 0.0);
    EXPECT_GT(ampCabinetResponse(5, 1000, 48000, 0, 0), 0.01);
}

TEST(Amp, MikedCabinetImpulseSizes) {
    EXPECT_EQ(ampImpulseCapacity(48000), 8192u);
    EXPECT_EQ(ampImpulseCapacity(96000), 8192u);
    EXPECT_EQ(ampImpulseCapacity(44100), 7527u);  // ceil(7,526.4)
    std::vector<float> out(8192);
    EXPECT_EQ(ampMikedImpulse(5, 0, 0, 48000, 8192, out.data()), 2048u);  // a close placement loads whole
    uint32_t length = 0;
    const float* h = syntheticCabinetImpulse(0, 0, 0, &length);
    EXPECT_EQ(out[100], h[100]);
    // A room of 8,192 samples at 96 kHz is 16,383 samples, cut to 8,192 and faded over its last 256.
    EXPECT_EQ(ampMikedImpulse(5, 0, 7, 96000, 8192, out.data()), 8192u);
    EXPECT_EQ(out[8191], 0.0f);
    h = syntheticCabinetImpulse(0, 0, 7, &length);
    // Sample 8,190 lands on sample 4,095 of the response, times the step 0.5; one place before the end: 1/256.
    EXPECT_NEAR(out[8190], h[4095] * 0.5f / 256.0f, 1e-9f);
    EXPECT_NEAR(out[7935], h[3967] * 0.5f + (h[3968] - h[3967]) * 0.25f, 1e-6f);
}

TEST(Amp, MicOnAFilterCabinetLoadsNothing) {
    std::vector<float> p = defaults();
    p[kCabinet] = 3;
    Amp* amp = makeAmp(p);
    EXPECT_EQ(amp->impulseKey, 0u);
    EXPECT_FALSE(amp->mikedOn);
    Amp::setParam(amp, kMic, 3);
    EXPECT_EQ(amp->impulseKey, 0u);
    Amp::setParam(amp, kCabinet, 6);
    EXPECT_TRUE(amp->mikedOn);
    EXPECT_EQ(amp->impulseKey, 6u * 65536 + 3 * 256 + 0 + 1);
    Amp::destroy(amp);
}

TEST(Amp, LatencyFollowsTheGate) {
    std::vector<float> p = defaults();
    Amp* amp = makeAmp(p);
    EXPECT_EQ(amp->header.latency, 31u);  // gate at -100 dB is off, and so is its look-ahead
    Amp::setParam(amp, kLookAhead, 5);
    EXPECT_EQ(amp->header.latency, 31u);
    Amp::setParam(amp, kGate, -60);
    EXPECT_EQ(amp->header.latency, 31u + 240);  // 5 ms at 48 kHz
    Amp::destroy(amp);
    amp = makeAmp(p, 192000 * 2);
    Amp::setParam(amp, kGate, -60);
    Amp::setParam(amp, kLookAhead, 5);
    EXPECT_EQ(amp->header.latency, 31u + 1000);  // at most 1,000 samples
    Amp::destroy(amp);
}

TEST(Amp, HalfASecondOfSilenceStopsTheChannel) {
    Amp* amp = makeAmp(defaults());
    std::vector<float> block(480);
    float* buffers[1] = {block.data()};
    for (size_t i = 0; i < block.size(); ++i) block[i] = 0.3f * float(std::sin(i * 0.05));
    Amp::process(amp, buffers, 1, 480);
    bool heard = false;
    for (float v : block) heard = heard || v != 0;
    EXPECT_TRUE(heard);
    // 24,000 frames of zeros: the block that reaches the count resets and writes zeros.
    for (int b = 0; b < 50; ++b) {
        std::fill(block.begin(), block.end(), 0.0f);
        Amp::process(amp, buffers, 1, 480);
    }
    EXPECT_EQ(amp->channels[0].silentFrames, 24000u);
    EXPECT_EQ(amp->channels[0].stageLow[0], 0.0f);
    for (float v : block) EXPECT_EQ(v, 0.0f);
    block[7] = 0.5f;
    Amp::process(amp, buffers, 1, 480);
    EXPECT_EQ(amp->channels[0].silentFrames, 0u);
    Amp::destroy(amp);
}

// Ribbon at 100 %: only the copy delayed by 0.2 ms (10 samples at 48 kHz)
// through a +3 dB low shelf at 180 Hz, a -3 dB peak at 2.8 kHz (Q 1.2) and
// a low-pass at 4.5 kHz (Q 0.6). The ribbon is the last linear stage, so it
// can be applied afterwards to the output of an amp without it.
TEST(Amp, FullRibbonIsOnlyTheFilteredDelayedCopy) {
    std::vector<float> p = defaults();
    p[kCabinet] = 0;
    Amp* dry = makeAmp(p);
    p[kRibbon] = 100;
    Amp* ribbon = makeAmp(p);
    EXPECT_EQ(ribbon->ribbonDelay, 10u);
    std::vector<float> a(4800), b;
    for (size_t i = 0; i < a.size(); ++i) a[i] = 0.2f * float(std::sin(i * 0.031) + std::sin(i * 0.47));
    b = a;
    float* bufA[1] = {a.data()};
    float* bufB[1] = {b.data()};
    for (size_t at = 0; at < a.size(); at += 480) {
        bufA[0] = a.data() + at;
        bufB[0] = b.data() + at;
        Amp::process(dry, bufA, 1, 480);
        Amp::process(ribbon, bufB, 1, 480);
    }
    Biquad shelf{}, peak{}, lowPass{};
    designLowShelf(&shelf, 180, 48000, 3);
    designPeak(&peak, 2800, 48000, -3, 1.2);
    designLowPass(&lowPass, 4500, 48000, 1.2);
    double worst = 0, peakLevel = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const float delayed = i >= 10 ? a[i - 10] : 0.0f;
        const float want = runBiquad(&lowPass, runBiquad(&peak, runBiquad(&shelf, delayed)));
        worst = std::max(worst, double(std::fabs(want - b[i])));
        peakLevel = std::max(peakLevel, double(std::fabs(want)));
    }
    EXPECT_GT(peakLevel, 0.01);
    EXPECT_LT(worst, 2e-4 * peakLevel);  // float rounding of the gain before or after the filters
    Amp::destroy(dry);
    Amp::destroy(ribbon);
}

TEST(SyntheticCabinets, IndexesLengthsAndLevel) {
    uint32_t n = 0;
    EXPECT_EQ(syntheticCabinetImpulse(7, 0, 0, &n), syntheticCabinetImpulse(0, 0, 0, &n));
    EXPECT_EQ(syntheticCabinetImpulse(1, 0, 9, &n), syntheticCabinetImpulse(1, 0, 0, &n));
    EXPECT_EQ(syntheticCabinetImpulse(1, 5, 2, &n), syntheticCabinetImpulse(1, 0, 2, &n));
    syntheticCabinetImpulse(2, 1, 7, &n);
    EXPECT_EQ(n, 8192u);
    syntheticCabinetImpulse(2, 1, 8, &n);
    EXPECT_EQ(n, 4608u);
    for (uint32_t c = 0; c < 4; ++c) {
        for (uint32_t p : {0u, 3u, 6u, 7u, 8u}) {
            const float* h = syntheticCabinetImpulse(c, 2, p, &n);
            EXPECT_NEAR(h[n - 1], 0.0f, 1e-6f);
            // Average power from 80 Hz to 6 kHz over the table's frequencies is 1 (direct DFT here).
            double sum = 0;
            int count = 0;
            for (double f = 80; f <= 6000; f *= 1.02, ++count) {
                std::complex<double> acc = 0;
                const std::complex<double> step = std::polar(1.0, -2 * M_PI * f / 48000);
                std::complex<double> ph = 1;
                for (uint32_t i = 0; i < n; ++i, ph *= step) acc += double(h[i]) * ph;
                sum += std::norm(acc);
            }
            EXPECT_NEAR(sum / count, 1.0, 0.1) << c << " " << p;
        }
    }
}

TEST(SyntheticCabinets, RandomSequenceAndModelLevel) {
    // The table's generator for seed 1001 (worked in Python with 64-bit wrap-around).
    uint64_t s = 1001 * 0x9E3779B97F4A7C15ull + 1;
    EXPECT_DOUBLE_EQ(cabinetUniform(&s), 0.20011898167052516);
    EXPECT_DOUBLE_EQ(cabinetUniform(&s), 0.5290579593500255);
    EXPECT_DOUBLE_EQ(cabinetUniform(&s), 0.9818480920287616);
    // The telling rows are the ones given.
    CabinetRecord r = cabinetRecord(0, 0, 1);
    EXPECT_EQ(r.seed, 1001u);
    EXPECT_FLOAT_EQ(r.v[0], 115.575f);
    EXPECT_FLOAT_EQ(r.v[38], 4271.96f);
    EXPECT_EQ(cabinetRecord(3, 3, 0).seed, 1330u);
    EXPECT_EQ(cabinetRecord(2, 4, 5).seed, 1245u);
    // Far above every corner the low-pass of order 2 and the floor dominate.
    const double high = cabinetModelLevel(r, 20000), mid = cabinetModelLevel(r, 1000);
    EXPECT_LT(high, mid);
}

}  // namespace
}  // namespace kv
