#include "core/audio/engine/BeatGrid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv {
namespace {

struct Maps {
    TempoMap tempo{};
    MeterMap meters{};
    Maps(double bpm, uint32_t n, uint32_t d) {
        tempo.init(nullptr, bpm);
        meters.init(nullptr);
        meters.set(0, n, d, false);
    }
    ~Maps() {
        tempo.free();
        meters.free();
    }
};

TEST(BeatGrid, CountInGrids) {
    struct Case {
        double bpm;
        uint32_t n, d, bars;
        double speed;
        bool dotted;
        uint32_t beats, perBar;
        double seconds;
    };
    const Case cases[] = {
        {100, 3, 4, 2, 0.5, false, 6, 3, 1.2},
        {120, 6, 8, 1, 1, true, 2, 2, 0.75},
        {120, 6, 8, 1, 1, false, 6, 6, 0.25},
        {120, 12, 16, 2, 1, true, 8, 4, 0.375},
        {120, 3, 8, 1, 1, true, 3, 3, 0.25},  // too few eighths to be compound
        {120, 9, 4, 1, 1, true, 9, 9, 0.5},   // quarters are never dotted
        {120, 4, 4, 0, 1, false, 0, 4, 0.0},  // no bars: the empty grid
        {100, 3, 4, 0, 1, false, 0, 4, 0.0},  // the empty grid whatever the meter: {0, 4, 0}
        {120, 4, 4, 1, 0, false, 4, 4, 0.5},  // speed 0 counts as 1
        {120, 4, 4, 1, -2, false, 4, 4, 0.5},
        {120, 4, 4, 1, NAN, false, 4, 4, 0.5},
        {120, 4, 4, 1, 2, false, 4, 4, 0.25},
    };
    for (const Case& c : cases) {
        Maps maps(c.bpm, c.n, c.d);
        BeatGrid grid{99, 99, 99};
        EXPECT_EQ(beatGridAt(&grid, &maps.tempo, &maps.meters, 0.0, c.bars, c.speed, c.dotted), &grid);
        EXPECT_EQ(grid.beats, c.beats) << c.n << "/" << c.d;
        EXPECT_EQ(grid.beatsPerBar, c.perBar) << c.n << "/" << c.d;
        EXPECT_NEAR(grid.beatSeconds, c.seconds, 1e-12) << c.n << "/" << c.d;
    }
}

TEST(BeatGrid, TakesTheBarAndTempoAtTheTime) {
    Maps maps(120, 4, 4);
    maps.meters.set(2, 5, 8, false);
    maps.tempo.set(7680, 60, true);
    maps.tempo.set(7680 + 3840, 240, false);
    BeatGrid grid{};
    // 4.1 s at 120 bpm lies in bar 2 (from 4 s), inside the ramp.
    beatGridAt(&grid, &maps.tempo, &maps.meters, 4.1, 1, 1, false);
    EXPECT_EQ(grid.beatsPerBar, 5u);
    double tick = std::trunc(maps.tempo.tickAt(4.1));
    EXPECT_DOUBLE_EQ(grid.beatSeconds, maps.tempo.secondsAt(tick + 480) - maps.tempo.secondsAt(tick));
    // A time before the song counts as its start.
    beatGridAt(&grid, &maps.tempo, &maps.meters, -3, 1, 1, false);
    EXPECT_EQ(grid.beatsPerBar, 4u);
    EXPECT_DOUBLE_EQ(grid.beatSeconds, 0.5);
}

TEST(BeatGrid, WithoutMapsCounts120InFourFour) {
    BeatGrid grid{};
    beatGridAt(&grid, nullptr, nullptr, 3.0, 2, 1, true);
    EXPECT_EQ(grid.beats, 8u);
    EXPECT_EQ(grid.beatsPerBar, 4u);
    EXPECT_DOUBLE_EQ(grid.beatSeconds, 0.5);
    beatGridAt(&grid, nullptr, nullptr, NAN, UINT32_MAX, 1, true);
    EXPECT_EQ(grid.beats, UINT32_MAX);
}

}  // namespace
}  // namespace kv
