#include "core/audio/dsp/Resampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace kv {
namespace {

std::vector<float> stereoSine(uint64_t frames, double hz, double rate, double amplitude) {
    std::vector<float> v(2 * frames);
    for (uint64_t i = 0; i < frames; ++i) {
        v[2 * i] = float(amplitude * std::sin(2 * M_PI * hz * double(i) / rate));
        v[2 * i + 1] = float(amplitude * std::cos(2 * M_PI * hz * double(i) / rate));
    }
    return v;
}

// Fits a sine of exactly `hz` to the left channel away from the edges:
// answers the fitted amplitude and the signal-to-residual ratio in dB. A
// shifted frequency leaves a large residual.
void fitSine(const std::vector<float>& v, double hz, double rate, double* amplitude, double* snrDb) {
    const uint64_t frames = v.size() / 2, from = 2000, to = frames - 2000;
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (uint64_t i = from; i < to; ++i) {
        double s = std::sin(2 * M_PI * hz * double(i) / rate), c = std::cos(2 * M_PI * hz * double(i) / rate);
        ss += s * s, sc += s * c, cc += c * c, xs += v[2 * i] * s, xc += v[2 * i] * c;
    }
    double det = ss * cc - sc * sc;
    double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double signal = 0, residual = 0;
    for (uint64_t i = from; i < to; ++i) {
        double fit = a * std::sin(2 * M_PI * hz * double(i) / rate) + b * std::cos(2 * M_PI * hz * double(i) / rate);
        signal += fit * fit;
        residual += (v[2 * i] - fit) * (v[2 * i] - fit);
    }
    *amplitude = std::sqrt(a * a + b * b);
    *snrDb = 10 * std::log10(signal / residual);
}

TEST(Resampler, Lengths) {
    EXPECT_EQ(resampledLength(44100, 44100, 48000), 48000u);
    EXPECT_EQ(resampledLength(1, 48000, 44100), 1u);
    EXPECT_EQ(resampledLength(100, 0, 48000), 0u);
    EXPECT_EQ(resampledLength(100, -5, 48000), 0u);
}

// 44.1 kHz to 48 kHz and back keeps the frequency and the level of a tone.
TEST(Resampler, SineRoundTripKeepsFrequencyAndLevel) {
    const double amplitude = 0.5;
    for (double hz : {100.0, 1000.0, 15000.0}) {
        std::vector<float> in = stereoSine(44100, hz, 44100, amplitude);
        std::vector<float> up(2 * resampledLength(44100, 44100, 48000));
        ASSERT_TRUE(resample(in.data(), 44100, 44100, up.data(), 48000, nullptr));
        double a, snr;
        fitSine(up, hz, 48000, &a, &snr);
        EXPECT_NEAR(20 * std::log10(a / amplitude), 0.0, 0.01) << hz << " Hz up";
        EXPECT_GT(snr, 70.0) << hz << " Hz up";
        std::vector<float> back(2 * resampledLength(up.size() / 2, 48000, 44100));
        ASSERT_TRUE(resample(up.data(), up.size() / 2, 48000, back.data(), 44100, nullptr));
        ASSERT_EQ(back.size(), in.size());
        fitSine(back, hz, 44100, &a, &snr);
        EXPECT_NEAR(20 * std::log10(a / amplitude), 0.0, 0.01) << hz << " Hz back";
        EXPECT_GT(snr, 70.0) << hz << " Hz back";
        std::printf("resampler round trip %.0f Hz: SNR %.1f dB\n", hz, snr);
    }
}

// Above the lower Nyquist frequency nothing may come through when going down.
TEST(Resampler, DownsamplingRemovesWhatCannotBeKept) {
    std::vector<float> in = stereoSine(96000, 30000, 96000, 0.5);
    std::vector<float> out(2 * resampledLength(96000, 96000, 48000));
    ASSERT_TRUE(resample(in.data(), 96000, 96000, out.data(), 48000, nullptr));
    double peak = 0;
    for (size_t i = 2 * 2000; i < out.size() - 2 * 2000; ++i) peak = std::max(peak, double(std::fabs(out[i])));
    EXPECT_LT(20 * std::log10(peak / 0.5), -60.0);
}

TEST(Resampler, EqualRatesCopyAndDcStaysConstant) {
    std::vector<float> in = stereoSine(1000, 440, 48000, 0.3);
    std::vector<float> out(in.size());
    ASSERT_TRUE(resample(in.data(), 1000, 48000, out.data(), 48000, nullptr));
    EXPECT_EQ(out, in);
    std::vector<float> dc(2 * 5000, 0.25f);
    for (double to : {22050.0, 44100.0, 96000.0}) {
        std::vector<float> r(2 * resampledLength(5000, 48000, to));
        ASSERT_TRUE(resample(dc.data(), 5000, 48000, r.data(), to, nullptr));
        for (float v : r) ASSERT_NEAR(v, 0.25f, 1e-6) << to;  // edges included: weights are normalised
    }
}

TEST(Resampler, CancelStopsALongConversion) {
    std::vector<float> in(2 * 44100 * 60, 0.1f);
    std::vector<float> out(2 * resampledLength(44100 * 60, 44100, 48000), -7.0f);
    uint32_t cancel = 1;
    EXPECT_FALSE(resample(in.data(), 44100 * 60, 44100, out.data(), 48000, &cancel));
    EXPECT_EQ(out[0], -7.0f) << "wrote before looking at the flag";
    cancel = 0;
    std::atomic<bool> started{false};
    bool result = true;
    std::thread worker([&] {
        started = true;
        result = resample(in.data(), 44100 * 60, 44100, out.data(), 48000, &cancel);
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    __atomic_store_n(&cancel, 1u, __ATOMIC_RELAXED);
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_NE(out.back(), 0.1f) << "the whole conversion ran";
}

}  // namespace
}  // namespace kv
