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
    const uint32_t inFrames = uint32_t(kRate * 2);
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
