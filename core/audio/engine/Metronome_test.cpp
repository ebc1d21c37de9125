#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/BeatGrid.h"
#include "core/model/MeterMap.h"

namespace kv {
namespace {

ClickSettings settings(uint8_t subdivide, bool compound) { return subdivide | ClickSettings(compound) << 8; }

// Walks the clicks from a tick as the transport does: next from the last + 0.5.
std::vector<std::pair<double, int>> clicks(const MeterMap& m, double from, ClickSettings s, int n) {
    std::vector<std::pair<double, int>> r;
    uint8_t level = 9;
    double t = snapToBeat(&m, from, &s, &level);
    for (int i = 0; i < n; ++i) {
        r.push_back({t, level});
        t = snapToBeat(&m, t + 0.5, &s, &level);
    }
    return r;
}

TEST(Metronome, ClicksFollowTheMeterAndSubdivision) {
    MeterMap fourFour{}, sixEight{};
    fourFour.init(nullptr);
    fourFour.set(0, 4, 4, false);
    sixEight.init(nullptr);
    sixEight.set(0, 6, 8, false);
    using C = std::vector<std::pair<double, int>>;
    struct Case {
        const char* why;
        const MeterMap* map;
        double from;
        ClickSettings s;
        C want;
    };
    const Case cases[] = {
        {"4/4 quarters, bar start accented", &fourFour, 0, settings(1, false),
         C{{0, 0}, {960, 1}, {1920, 1}, {2880, 1}, {3840, 0}}},
        {"6/8 in dotted quarters", &sixEight, 0, settings(1, true), C{{0, 0}, {1440, 1}, {2880, 0}}},
        {"6/8 in eighths", &sixEight, 0, settings(1, false), C{{0, 0}, {480, 1}, {960, 1}, {1440, 1}}},
        {"subdivided in two", &fourFour, 0, settings(2, false),
         C{{0, 0}, {480, 2}, {960, 1}, {1440, 2}, {1920, 1}, {2400, 2}, {2880, 1}, {3360, 2}, {3840, 0}}},
        {"past the last beat: the next bar, not a fifth beat", &fourFour, 2881, settings(1, false), C{{3840, 0}}},
        {"a hair before a beat snaps to it", &fourFour, 960 - 1e-10, settings(1, false), C{{960, 1}}},
        {"subdivision 0 counts as 1, above 4 as 4", &fourFour, 1, settings(9, false), C{{240, 2}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        EXPECT_EQ(clicks(*k.map, k.from, k.s, int(k.want.size())), k.want);
    }
    fourFour.free();
    sixEight.free();
}

TEST(Metronome, ClickLengthsAndLevels) {
    ClickVoice v{};
    v.start(0, 0, true, 1.0f, 48000.0f);
    EXPECT_EQ(v.length, 1680u);  // 0.035 s
    EXPECT_FLOAT_EQ(v.gain, 0.32f);
    v.start(4, 2, true, 1.0f, 48000.0f);
    EXPECT_EQ(v.length, 3840u);  // a weak cowbell: 0.08 s
    v.start(0, 0, false, 1.0f, 48000.0f);
    EXPECT_EQ(v.level, 1);  // without accent the bar start sounds like any beat
    EXPECT_FLOAT_EQ(v.gain, 0.62f * 0.32f);
    v.start(9, 0, true, 0.5f, 48000.0f);
    EXPECT_EQ(v.sound, 0);
    std::vector<float> out(2 * 2000, 0.0f);
    v.render(out.data(), 2000);
    EXPECT_EQ(v.framesLeft, 0u);
    EXPECT_EQ(out[0], 0.0f);  // sin 0
    EXPECT_FLOAT_EQ(out[2], std::sin(6.2831853f * 1760.0f / 48000.0f) * std::exp(-6.0f / 1680.0f) * 0.16f);
    EXPECT_EQ(out[2 * 1700], 0.0f);
}

TEST(Metronome, CountInBeatInProgress) {
    // Two bars of 3/4 at 100 bpm at half speed: six beats of 1.2 s.
    TempoMap tempo{};
    tempo.init(nullptr, 100.0);
    MeterMap meters{};
    meters.init(nullptr);
    meters.set(0, 3, 4, false);
    BeatGrid g;
    beatGridAt(&g, &tempo, &meters, 0.0, 2, 0.5, false);
    EXPECT_EQ(g.beats, 6u);
    EXPECT_NEAR(g.beatSeconds, 1.2, 1e-12);
    // Half-way through the third of four beats.
    BeatGrid four{4, 4, 0.5};
    ClickPos p;
    nextClickAt(&p, &four, 10.0, 10.0 - 2.0 + 1.25);
    EXPECT_EQ(p.beatsLeft, 2u);
    EXPECT_EQ(p.beatInBar, 2u);
    EXPECT_FLOAT_EQ(p.phase, 0.5f);
    nextClickAt(&p, &four, 10.0, 10.0);
    EXPECT_EQ(p.beatsLeft, 0u);
    tempo.free();
    meters.free();
}

}  // namespace
}  // namespace kv
