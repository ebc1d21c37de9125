#include "core/audio/stretch/TimeStretcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/audio/dsp/PitchDetector.h"
#include "tests/support/GuardAllocator.h"
#include "tests/support/StretchRun.h"

namespace kv {
namespace {

constexpr double kRate = 48000;

StereoBuffer sine(uint32_t frames, double hz, double amplitude = 0.5) {
    StereoBuffer b{std::vector<float>(frames), std::vector<float>(frames)};
    for (uint32_t i = 0; i < frames; ++i) {
        b.left[i] = float(amplitude * std::sin(2 * M_PI * hz * i / kRate));
        b.right[i] = float(amplitude * std::sin(2 * M_PI * hz * i / kRate + 0.3));
    }
    return b;
}

// Median pitch of 2,048-sample windows over [from, to), by the tuner's YIN.
double medianPitch(const std::vector<float>& x, size_t from, size_t to) {
    PitchDetector detector{};
    detector.init(50, 2000);
    std::vector<double> found;
    for (size_t at = from; at + 2048 <= to; at += 1024) {
        const PitchResult r = detector.detect(x.data() + at, 2048, kRate);
        if (r.frequency > 0) found.push_back(r.frequency);
    }
    if (found.empty()) return 0;
    std::sort(found.begin(), found.end());
    return found[found.size() / 2];
}

double cents(double hz, double reference) { return 1200 * std::log2(hz / reference); }

double rms(const std::vector<float>& x, size_t from, size_t to) {
    double s = 0;
    for (size_t i = from; i < to; ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(to - from));
}

TEST(TimeStretcher, SizesFollowTheSampleRate) {
    struct Case {
        double rate;
        int32_t inputLatency, outputLatency, seekLength;
        uint64_t fftSize;
    };
    const Case cases[] = {
        {44100, 2646, 3969, 6615, 6144},
        {48000, 2880, 4320, 7200, 6144},
        {96000, 5760, 8640, 14400, 12288},
    };
    for (const Case& c : cases) {
        TimeStretcher* s = createTimeStretcher(c.rate);
        EXPECT_EQ(s->inputLatency(), c.inputLatency) << c.rate;
        EXPECT_EQ(s->outputLatency(), c.outputLatency) << c.rate;
        EXPECT_EQ(s->seekLength(), c.seekLength) << c.rate;
        EXPECT_EQ(s->stft.fftSize, c.fftSize) << c.rate;
        EXPECT_FALSE(s->silenceFresh) << "the priming pass ends on the silent path";
        destroyTimeStretcher(s);
    }
    TimeStretcher* s = createTimeStretcher(48000);
    EXPECT_EQ(s->outputSeekLength(1.0), 7200);
    EXPECT_EQ(s->outputSeekLength(2.0), 11520);
    s->setPitchSemitones(12);
    EXPECT_EQ(s->frequencyFactor, 2.0f);
    s->setPitchSemitones(0);
    EXPECT_EQ(s->frequencyFactor, 1.0f);
    destroyTimeStretcher(s);
}

struct PitchCase {
    double ratio;
    double semitones;
};

// A steady sine keeps its pitch within 1 cent at every speed, and a shift
// lands within 1 cent of the asked interval at unchanged length.
TEST(TimeStretcher, SineKeepsItsPitchAtEverySpeedAndShiftsByTheAskedInterval) {
    const double hz = 440;
    const uint32_t inFrames = uint32_t(kRate);
    const StereoBuffer in = sine(inFrames, hz);
    const PitchCase cases[] = {{0.5, 0}, {0.75, 0}, {1, 0}, {1.5, 0}, {2, 0}, {1, 12}, {1, -12}, {1, 7}};
    TimeStretcher* s = createTimeStretcher(kRate);
    for (const PitchCase& c : cases) {
        const uint32_t outFrames = uint32_t(inFrames * c.ratio);
        const StereoBuffer out = stretchWhole(s, in, c.ratio, c.semitones, outFrames);
        const double want = hz * std::pow(2.0, c.semitones / 12);
        // Away from the ends, where the input runs out.
        const size_t from = size_t(0.1 * outFrames), to = size_t(0.8 * outFrames);
        EXPECT_NEAR(cents(medianPitch(out.left, from, to), want), 0, 1) << c.ratio << " x, " << c.semitones;
        EXPECT_NEAR(cents(medianPitch(out.right, from, to), want), 0, 1) << c.ratio << " x, " << c.semitones;
        EXPECT_NEAR(rms(out.left, from, to), 0.5 / std::sqrt(2), 0.1) << c.ratio << " x, " << c.semitones;
    }
    destroyTimeStretcher(s);
}

}  // namespace
}  // namespace kv
namespace kv {
namespace {

// Index of the first sample from which the level (peak over 96 samples) is
// at least half the amplitude.
size_t onset(const std::vector<float>& x, double amplitude) {
    for (size_t i = 0; i + 96 <= x.size(); i += 8) {
        float peak = 0;
        for (size_t j = i; j < i + 96; ++j) peak = std::max(peak, std::fabs(x[j]));
        if (peak >= 0.5 * amplitude) return i;
    }
    return x.size();
}

// After an output seek the next output sample is the seek position's input:
// a stream that is sounding there sounds from the first output sample on, and
// a note that starts later starts at its place scaled by the speed.
TEST(TimeStretcher, OutputStartsAtOnceAfterASeek) {
    TimeStretcher* s = createTimeStretcher(kRate);
    const StereoBuffer steady = sine(uint32_t(kRate), 330);
    const double level = 0.5 / std::sqrt(2);
    for (double ratio : {0.5, 1.0, 2.0}) {
        const StereoBuffer out = stretchWhole(s, steady, ratio, 0, 4800);
        // Away from 1 x the removal of what led up to the start point is
        // not exact, so the first few blocks waver; they are never silent.
        const double first = rms(out.left, 0, 480) / level;
        EXPECT_GT(first, 0.4) << "first 10 ms at " << ratio << " x";
        EXPECT_LT(first, 1.4) << "first 10 ms at " << ratio << " x";
        if (ratio == 1.0) {
            EXPECT_NEAR(first, 1, 0.05);
        }
        EXPECT_NEAR(rms(out.left, 2400, 4800) / level, 1, 0.1) << ratio << " x";
    }
    // Without the output seek, the latency is heard as silence.
    const float* ins[2] = {steady.left.data(), steady.right.data()};
    std::vector<float> l(480), r(480);
    float* outs[2] = {l.data(), r.data()};
    s->reset();
    s->seek(ins, s->seekLength(), 1.0);
    const float* next[2] = {ins[0] + s->seekLength(), ins[1] + s->seekLength()};
    s->process(next, 480, outs, 480);
    EXPECT_LT(rms(l, 0, 480), 0.01 * level);
    // Silence, then a note 100 ms after the seek point.
    StereoBuffer late = sine(uint32_t(kRate), 330);
    std::fill(late.left.begin(), late.left.begin() + 4800, 0.0f);
    std::fill(late.right.begin(), late.right.begin() + 4800, 0.0f);
    for (double ratio : {0.5, 1.0, 2.0}) {
        const StereoBuffer out = stretchWhole(s, late, ratio, 0, uint32_t(kRate * ratio * 0.5));
        const double at = double(onset(out.left, 0.5)) / kRate;
        EXPECT_NEAR(at, 0.1 * ratio, 0.012) << ratio << " x";
    }
    destroyTimeStretcher(s);
}

// Every path of process, seek and output seek runs with the guard armed.
// A stream that starts with silence at the seek point and then sounds keeps
// its level at every speed: priming the output seek with silence adds nothing.
TEST(TimeStretcher, LevelHoldsWhenTheSeekPointIsSilent) {
    TimeStretcher* s = createTimeStretcher(kRate);
    const double level = 0.5 / std::sqrt(2);
    for (double hz : {330.0, 1000.0}) {
        StereoBuffer in = sine(uint32_t(2 * kRate), hz);
        std::fill(in.left.begin(), in.left.begin() + 4800, 0.0f);
        std::fill(in.right.begin(), in.right.begin() + 4800, 0.0f);
        for (double ratio : {0.5, 1.0, 2.0}) {
            const uint32_t outFrames = uint32_t(2 * kRate * ratio * 0.8);
            const StereoBuffer out = stretchWhole(s, in, ratio, 0, outFrames);
            EXPECT_NEAR(rms(out.left, outFrames / 4, outFrames * 3 / 4) / level, 1, 0.07) << hz << " Hz, " << ratio << " x";
            EXPECT_NEAR(rms(out.right, outFrames / 4, outFrames * 3 / 4) / level, 1, 0.07) << hz << " Hz, " << ratio << " x";
        }
    }
    destroyTimeStretcher(s);
}

TEST(TimeStretcher, ProcessAndSeeksNeverAllocate) {
    GuardAllocator guard;
    TimeStretcher* s = createTimeStretcher(44100, guard.get());
    const StereoBuffer in = sine(60000, 523.25);
    const StereoBuffer quiet{std::vector<float>(60000, 0.0f), std::vector<float>(60000, 0.0f)};
    std::vector<float> l(4096), r(4096);
    float* outs[2] = {l.data(), r.data()};
    const float* ins[2] = {in.left.data(), in.right.data()};
    const float* silent[2] = {quiet.left.data(), quiet.right.data()};
    guard.arm();
    s->setPitchSemitones(-7);
    s->outputSeek(ins, s->outputSeekLength(1.5));
    for (int i = 0; i < 20; ++i) s->process(ins, 768, outs, 512);
    s->setPitchSemitones(3);
    s->seek(ins, 20000, 0.25);
    for (int i = 0; i < 20; ++i) s->process(ins, 128, outs, 512);
    for (int i = 0; i < 40; ++i) s->process(silent, 1024, outs, 1024);  // into the silent bypass
    s->process(ins, 0, outs, 256);
    s->reset();
    EXPECT_EQ(guard.disarm(), 0u);
    destroyTimeStretcher(s);
}

// After two blocks of silent input the stretcher copies input to output and
// starts over cleanly when sound returns.
TEST(TimeStretcher, LongSilencePassesThroughAndSoundComesBack) {
    TimeStretcher* s = createTimeStretcher(kRate);
    const uint32_t n = 1000;
    std::vector<float> zeros(n, 0.0f), tiny(n, 1e-10f), l(2 * n), r(2 * n);
    const StereoBuffer tone = sine(uint32_t(kRate), 440);
    const float* silent[2] = {zeros.data(), zeros.data()};
    float* outs[2] = {l.data(), r.data()};
    for (int i = 0; i < 12; ++i) s->process(silent, int32_t(n), outs, int32_t(n));  // 12,000 >= 2 x 5,760
    const float* quiet[2] = {tiny.data(), tiny.data()};
    s->process(quiet, int32_t(n), outs, int32_t(2 * n));
    for (uint32_t i = 0; i < 2 * n; ++i) ASSERT_EQ(l[i], tiny[i % n]) << "input repeats to fill the output";
    const float* ins[2] = {tone.left.data(), tone.right.data()};
    s->outputSeek(ins, s->outputSeekLength(1));
    const StereoBuffer out = stretchWhole(s, tone, 1, 0, 9600);
    EXPECT_NEAR(cents(medianPitch(out.left, 2400, 9600), 440), 0, 1);
    destroyTimeStretcher(s);
}

}  // namespace
}  // namespace kv
namespace kv {
namespace {

// At 1 x with no shift a chord comes back as it went in, sample for sample
// after the output seek, and the two channels stay apart.
TEST(TimeStretcher, OneTimesIsCloseToTheInput) {
    const uint32_t n = uint32_t(kRate);
    StereoBuffer in{std::vector<float>(n), std::vector<float>(n)};
    for (uint32_t i = 0; i < n; ++i) {
        const double t = i / kRate;
        in.left[i] = float(0.2 * std::sin(2 * M_PI * 196 * t) + 0.2 * std::sin(2 * M_PI * 293.66 * t));
        in.right[i] = float(0.3 * std::sin(2 * M_PI * 246.94 * t));
    }
    TimeStretcher* s = createTimeStretcher(kRate);
    const StereoBuffer out = stretchWhole(s, in, 1, 0, n / 2);
    double errL = 0, errR = 0, sumL = 0, sumR = 0;
    for (uint32_t i = 2400; i < n / 2; ++i) {
        errL += std::pow(out.left[i] - in.left[i], 2);
        errR += std::pow(out.right[i] - in.right[i], 2);
        sumL += std::pow(in.left[i], 2);
        sumR += std::pow(in.right[i], 2);
    }
    EXPECT_LT(10 * std::log10(errL / sumL), -30) << "left, dB below the signal";
    EXPECT_LT(10 * std::log10(errR / sumR), -30) << "right, dB below the signal";
    destroyTimeStretcher(s);
}

// The work of a block: 14 spectral steps with a new spectrum and no shift,
// 4 more with a shift, 11 when no input arrives; random time factors only
// above 2 x.
TEST(TimeStretcher, BlockStepsAndRandomTimeFactorsFollowTheFlags) {
    TimeStretcher* s = createTimeStretcher(kRate);
    const StereoBuffer tone = sine(uint32_t(kRate), 440);
    const float* ins[2] = {tone.left.data(), tone.right.data()};
    std::vector<float> l(1440), r(1440);
    float* outs[2] = {l.data(), r.data()};
    s->outputSeek(ins, s->outputSeekLength(1));
    s->process(ins, 1440, outs, 1440);
    EXPECT_EQ(s->spectralSteps, 14u);
    EXPECT_EQ(s->progress.step, s->progress.stepCount) << "a block completes within its interval";
    s->setPitchSemitones(-3);
    s->process(ins, 1440, outs, 1440);
    EXPECT_EQ(s->spectralSteps, 18u);
    s->setPitchSemitones(0);
    s->process(ins, 1440, outs, 1440);
    s->process(ins, 0, outs, 1440);  // its block still takes the input of the call before
    EXPECT_EQ(s->spectralSteps, 14u);
    s->process(ins, 0, outs, 1440);
    EXPECT_EQ(s->spectralSteps, 11u);

    // A call's first block measures the input hop of the call before it.
    s->process(ins, 720, outs, 1440);
    std::mt19937 before = s->random;
    s->process(ins, 720, outs, 1440);  // 2 x
    EXPECT_TRUE(before == s->random) << "no draws at 2 x";
    s->process(ins, 480, outs, 1440);
    s->process(ins, 480, outs, 1440);  // 3 x
    EXPECT_FALSE(before == s->random) << "per-band draws at 3 x";
    destroyTimeStretcher(s);
}

}  // namespace
}  // namespace kv
