#include "core/audio/dsp/PitchDetector.h"

#include <gtest/gtest.h>

#include "core/audio/dsp/DspSignals.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

TEST(PitchDetector, Sine440) {
    PitchDetector d;
    d.init(60, 1400);
    std::vector<float> x = sineTone(440, 48000, 2048, 0.5);
    GuardAllocator guard;
    guard.arm();
    PitchResult r = d.detect(x.data(), 2048, 48000);
    EXPECT_EQ(guard.disarm(), 0u);
    EXPECT_NEAR(r.frequency, 440.0, 0.2);
    EXPECT_GT(r.confidence, 0.95);
    EXPECT_NEAR(r.rms, 0.5 / std::sqrt(2.0), 1e-3);
    EXPECT_EQ(frequencyToNote(440, 440), 69.0f);
    EXPECT_EQ(frequencyToNote(0, 440), 0.0f);
}

// Bass and guitar notes from low B (B0) up to the 24th fret of the high E
// string (E6), as the tuner feeds them: 4,096 samples at 24 kHz (48 kHz halved).
TEST(PitchDetector, GuitarAndBassRangeWithinOneCent) {
    PitchDetector d;
    d.init(30, 1500);
    const double rate = 24000;
    for (int note = 23; note <= 88; note += 1) {
        const double hz = noteHz(note);
        for (int kind = 0; kind < 2; ++kind) {
            std::vector<float> x = kind == 0 ? sineTone(hz, rate, 4096, 0.3)
                                             : pluckedString(hz, rate, 4096 + 2400, 0.5, uint32_t(note));
            // The plucked string is read after its attack, as the tuner does once it rings.
            const float* from = kind == 0 ? x.data() : x.data() + 2400;
            PitchResult r = d.detect(from, 4096, rate);
            ASSERT_GT(r.frequency, 0) << "note " << note << (kind ? " plucked" : " sine");
            // Above E5 a plucked string's period is under 37 samples here and the
            // parabola through the dip, bent by the upper partials, is off by up to 3 cents.
            const double tolerance = kind == 1 && note > 76 ? 3.0 : 1.0;
            EXPECT_NEAR(centsBetween(r.frequency, hz), 0.0, tolerance) << "note " << note << (kind ? " plucked" : " sine");
        }
    }
}

TEST(PitchDetector, NoPitchWithoutOne) {
    PitchDetector d;
    d.init(60, 1400);
    std::vector<float> silence(2048, 0.0f);
    EXPECT_EQ(d.detect(silence.data(), 2048, 48000).frequency, 0.0);
    std::vector<float> quiet = sineTone(440, 48000, 2048, 0.002 * std::sqrt(2.0));
    PitchResult q = d.detect(quiet.data(), 2048, 48000);
    EXPECT_EQ(q.frequency, 0.0);
    EXPECT_NEAR(q.rms, 0.002, 1e-4) << "the rms is still reported";
    std::vector<float> shortTone = sineTone(440, 48000, 63, 0.5);
    EXPECT_EQ(d.detect(shortTone.data(), 63, 48000).frequency, 0.0);
    int pitched = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        std::vector<float> n = whiteNoise(2048, 0.5, seed);
        if (d.detect(n.data(), 2048, 48000).frequency > 0) ++pitched;
    }
    EXPECT_LE(pitched, 1) << "white noise mostly has no pitch";
}

// A tone a little below the range has its dip past the last lag: no pitch,
// rather than the pitch of the last lag (a wrong note).
TEST(PitchDetector, BelowTheRangeIsNoPitch) {
    PitchDetector d;
    d.init(60, 1400);
    for (double hz : {41.2, 55.0, 58.27}) {
        std::vector<float> x = pluckedString(hz, 48000, 1536 + 4800, 0.5, 2);
        EXPECT_EQ(d.detect(x.data() + 4800, 1536, 48000).frequency, 0.0) << hz;
    }
}

TEST(PitchDetector, LagLimits) {
    PitchDetector d;
    // A top of 30 kHz at 48 kHz still searches from lag 2.
    d.init(60, 30000);
    std::vector<float> high = sineTone(12000, 48000, 2048, 0.5);
    PitchResult r = d.detect(high.data(), 2048, 48000);
    EXPECT_NEAR(r.frequency, 12000, 600);
    // No lag above 2,400: 15 Hz is out of reach whatever the bottom says.
    d.init(5, 1400);
    std::vector<float> low = sineTone(15, 48000, 8192, 0.5);
    EXPECT_NE(std::round(d.detect(low.data(), 8192, 48000).frequency), 15.0);
}

}  // namespace
}  // namespace kv
