// The stretcher beside the rubberband command line on the same file: the
// stretched length, where the note ends and its pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/audio/dsp/PitchDetector.h"
#include "core/audio/stretch/TimeStretcher.h"
#include "tests/support/StretchRun.h"

namespace kv {
namespace {

constexpr uint32_t kRate = 48000;

// Median YIN pitch of 2,048-sample windows over [from, to).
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

// Seconds to the last sample at half the note's amplitude or more.
double noteEnd(const std::vector<float>& x, double amplitude) {
    for (size_t i = x.size(); i-- > 0;) {
        if (std::fabs(x[i]) >= 0.5 * amplitude) return double(i) / kRate;
    }
    return 0;
}

TEST(TimeStretcherPeer, LengthAndPitchAgreeWithRubberband) {
    if (!haveRubberband()) GTEST_SKIP() << "rubberband is not installed (setup.sh installs rubberband-cli)";
    TempFolder folder("zarn-stretch");
    ASSERT_FALSE(folder.path.empty());

    // One second of A4 with 5 ms ramps, then half a second of silence.
    const double hz = 440, amplitude = 0.5;
    const uint32_t frames = kRate * 3 / 2, noteFrames = kRate;
    StereoBuffer in{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    for (uint32_t i = 0; i < noteFrames; ++i) {
        const double ramp = std::min({1.0, i / 240.0, (noteFrames - i) / 240.0});
        in.left[i] = in.right[i] = float(amplitude * ramp * std::sin(2 * M_PI * hz * i / kRate));
    }
    const std::string inPath = folder.at("in.wav");
    ASSERT_TRUE(writeStereoWav(inPath, in, kRate));

    struct Case {
        double ratio, semitones;
    };
    const Case cases[] = {{0.5, 0}, {2, 0}, {1, 12}, {1, -12}, {1.5, 5}};
    TimeStretcher* s = createTimeStretcher(kRate);
    for (const Case& c : cases) {
        const std::string outPath = folder.at("out.wav");
        ASSERT_TRUE(runRubberband(inPath, outPath, c.ratio, c.semitones)) << c.ratio;
        StereoBuffer peer;
        ASSERT_TRUE(readStereoWav(outPath, &peer));
        const uint32_t outFrames = uint32_t(std::lround(frames * c.ratio));
        const StereoBuffer ours = stretchWhole(s, in, c.ratio, c.semitones, outFrames);

        const double want = hz * std::pow(2.0, c.semitones / 12);
        const size_t from = size_t(0.15 * noteFrames * c.ratio), to = size_t(0.85 * noteFrames * c.ratio);
        const double ourCents = 1200 * std::log2(medianPitch(ours.left, from, to) / want);
        const double peerCents = 1200 * std::log2(medianPitch(peer.left, from, to) / want);
        const double ourEnd = noteEnd(ours.left, amplitude), peerEnd = noteEnd(peer.left, amplitude);
        std::printf("%.2f x %+.0f st: length %u / rubberband %zu, note end %.3f / %.3f s, pitch %+.3f / %+.3f cents\n",
                    c.ratio, c.semitones, outFrames, peer.left.size(), ourEnd, peerEnd, ourCents, peerCents);

        EXPECT_NEAR(double(peer.left.size()), double(outFrames), 0.01 * outFrames) << c.ratio;
        EXPECT_NEAR(ourEnd, c.ratio, 0.03) << c.ratio << " x " << c.semitones;
        EXPECT_NEAR(ourEnd, peerEnd, 0.04) << c.ratio << " x " << c.semitones;
        EXPECT_NEAR(ourCents, 0, 1) << c.ratio << " x " << c.semitones;
        EXPECT_NEAR(peerCents, ourCents, 5) << c.ratio << " x " << c.semitones;
    }
    destroyTimeStretcher(s);
}

}  // namespace
}  // namespace kv
