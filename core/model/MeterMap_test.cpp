#include "core/model/MeterMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kv {
namespace {

struct Map {
    MeterMap m{};
    Map() { m.init(nullptr); }
    ~Map() { m.free(); }
    MeterMap* operator->() { return &m; }
};

TEST(MeterMap, ValidMeters) {
    struct Case {
        uint32_t n, d;
        bool valid;
    };
    const Case cases[] = {{4, 4, true},  {1, 1, true},   {99, 32, true}, {7, 8, true},   {0, 4, false},
                          {100, 4, false}, {4, 3, false}, {4, 64, false}, {4, 0, false}, {3, 12, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(isMeterValid(c.n, c.d), c.valid) << c.n << "/" << c.d;
        Map map;
        EXPECT_EQ(map->set(2, c.n, c.d, false), c.valid) << c.n << "/" << c.d;
        EXPECT_EQ(map->meters.count, c.valid ? 2u : 1u);
    }
}

TEST(MeterMap, BarsThroughSeveralMeters) {
    Map map;
    ASSERT_TRUE(map->set(4, 7, 8, false));
    ASSERT_TRUE(map->set(6, 3, 4, false));
    ASSERT_TRUE(map->set(9, 12, 16, false));
    struct Case {
        uint32_t bar;
        int64_t start, length, beat;
    };
    const Case cases[] = {
        {0, 0, 3840, 960},
        {3, 3 * 3840, 3840, 960},
        {4, 4 * 3840, 3360, 480},
        {5, 4 * 3840 + 3360, 3360, 480},
        {6, 4 * 3840 + 2 * 3360, 2880, 960},
        {9, 4 * 3840 + 2 * 3360 + 3 * 2880, 2880, 240},
        {20, 4 * 3840 + 2 * 3360 + 3 * 2880 + 11 * 2880, 2880, 240},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(map->barStart(c.bar), c.start) << c.bar;
        EXPECT_EQ(map->barLength(c.bar), c.length) << c.bar;
        EXPECT_EQ(map->beatLength(c.bar), c.beat) << c.bar;
        EXPECT_EQ(map->barOf(c.start), c.bar);
        EXPECT_EQ(map->barOf(c.start + c.length - 1), c.bar);
        EXPECT_EQ(map->floorToBar(c.start + c.length / 2), c.start);
        EXPECT_EQ(map->ceilToBar(c.start + 1), c.start + c.length);
        EXPECT_EQ(map->ceilToBar(c.start), c.start);
    }
    EXPECT_EQ(map->barOf(-5), 0u);
    EXPECT_EQ(map->ceilToBar(-5), 3840);  // a negative tick rounds up to bar 1

    // One walk through the same rows in ascending order gives the same bars.
    MeterWalk ticks{}, bars{};
    EXPECT_EQ(walkBarOf(map.m, &ticks, -5), 0u);
    for (const Case& c : cases) {
        EXPECT_EQ(walkBarStart(map.m, &bars, c.bar), c.start) << c.bar;
        EXPECT_EQ(walkBarOf(map.m, &ticks, c.start), c.bar);
        EXPECT_EQ(walkBarOf(map.m, &ticks, c.start + c.length - 1), c.bar);
    }
}

TEST(MeterMap, RandomMapsAgreeWithThemselves) {
    std::mt19937 rng(3);
    const uint32_t denominators[] = {1, 2, 4, 8, 16, 32};
    for (int round = 0; round < 100; ++round) {
        Map map;
        for (int i = 0; i < 12; ++i)
            map->set(rng() % 200, 1 + rng() % 99, denominators[rng() % 6], false);
        for (uint32_t bar = 0; bar < 260; ++bar) {
            int64_t start = map->barStart(bar);
            ASSERT_EQ(map->barStart(bar + 1) - start, map->barLength(bar)) << bar;
            ASSERT_EQ(map->barOf(start), bar);
            ASSERT_EQ(map->barOf(start + map->barLength(bar) - 1), bar);
            Meter m = map->meterAt(bar);
            ASSERT_EQ(map->barLength(bar), int64_t(m.numerator) * (3840 / m.denominator));
        }
    }
}

TEST(MeterMap, PickupOnlyAtBarZero) {
    Map map;
    ASSERT_TRUE(map->set(0, 1, 4, true));
    ASSERT_TRUE(map->set(1, 4, 4, true));
    EXPECT_EQ(map->meterAt(0).pickup, 1);
    EXPECT_EQ(map->atBar(1)->pickup, 0);
    // The pickup bar lasts what its own meter says.
    EXPECT_EQ(map->barStart(1), 960);
    EXPECT_EQ(map->barOf(959), 0u);
    EXPECT_EQ(map->barOf(960), 1u);
    EXPECT_EQ(map->barStart(2), 960 + 3840);
    bool startsBar = false;
    EXPECT_EQ(map->nextBeat(500, &startsBar), 960);
    EXPECT_TRUE(startsBar);
    ASSERT_TRUE(map->set(0, 1, 4, false));
    EXPECT_EQ(map->meterAt(0).pickup, 0);
}

TEST(MeterMap, SetRemoveAndLookups) {
    Map map;
    EXPECT_FALSE(map->remove(0));
    EXPECT_FALSE(map->remove(3));
    ASSERT_TRUE(map->set(8, 3, 4, false));
    ASSERT_TRUE(map->set(2, 6, 8, false));
    ASSERT_TRUE(map->set(8, 5, 4, false));
    ASSERT_EQ(map->meters.count, 3u);
    EXPECT_EQ(map->meters[1].bar, 2u);
    EXPECT_EQ(map->meters[2].numerator, 5);
    EXPECT_EQ(map->atBar(3), nullptr);
    EXPECT_EQ(map->meterAt(7).numerator, 6);
    EXPECT_EQ(map->meterAt(7).bar, 2u);
    EXPECT_EQ(map->meterAt(4000000000u).numerator, 5);
    EXPECT_FALSE(map->remove(0));
    EXPECT_FALSE(map->remove(3));
    EXPECT_TRUE(map->remove(2));
    EXPECT_EQ(map->meterAt(7).numerator, 4);
}

TEST(MeterMap, NextBeat) {
    Map map;
    map->set(1, 7, 8, false);
    struct Case {
        double position;
        int64_t tick;
        bool startsBar;
    };
    const Case cases[] = {
        {1920, 1920, false},               // on the third beat
        {0, 0, true},                      // on the bar's first tick
        {-100, 0, true},                   // before the song
        {1920 - 1e-10, 1920, false},       // a hair before a beat snaps to it
        {1921, 2880, false},               // between beats
        {2881, 3840, true},                // past the last beat: the next bar
        {3840 + 3000, 3840 + 3360, true},  // 7/8: beats of 480
        {3840 + 2800, 3840 + 2880, false},
    };
    for (const Case& c : cases) {
        bool startsBar = !c.startsBar;
        EXPECT_EQ(map->nextBeat(c.position, &startsBar), c.tick) << c.position;
        EXPECT_EQ(startsBar, c.startsBar) << c.position;
    }
}

TEST(MeterMap, NearestBeat) {
    Map map;
    map->set(1, 3, 8, false);
    struct Case {
        double position;
        int64_t tick;
    };
    const Case cases[] = {
        {0, 0}, {-50, 0}, {NAN, 0}, {479, 0}, {480, 960}, {1500, 1920}, {3839.9, 3840},
        {3840 + 239, 3840}, {3840 + 240, 3840 + 480}, {3840 + 1300, 3840 + 1440},
    };
    for (const Case& c : cases) EXPECT_EQ(map->nearestBeat(c.position), c.tick) << c.position;
}

// A map without meters (never made, or emptied) keeps 4/4 for its meters
// and beat lengths but has no bars to count: positions come out as 0.
TEST(MeterMap, EmptyMapHasFourFourBeatsButNoBars) {
    MeterMap never{};
    Map emptied;
    emptied->set(3, 7, 8, false);
    ASSERT_TRUE(emptied->remove(3));
    emptied->meters.clear();
    for (const MeterMap* map : {&never, &emptied.m}) {
        EXPECT_EQ(map->meterAt(5).numerator, 4);
        EXPECT_EQ(map->meterAt(5).denominator, 4);
        EXPECT_EQ(map->barLength(5), 3840);
        EXPECT_EQ(map->beatLength(5), 960);
        EXPECT_EQ(map->atBar(0), nullptr);
        struct Case {
            int64_t tick;
            int64_t nextBeat;  // beats of bar 0 while they fit in a 4/4 bar, then the next bar's start: 0
            bool startsBar;
        };
        const Case cases[] = {
            {0, 0, true}, {500, 960, false}, {2881, 0, true}, {3 * 3840 + 5, 0, true},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(map->barOf(c.tick), 0u) << c.tick;
            EXPECT_EQ(map->barStart(uint32_t(c.tick / 3840)), 0) << c.tick;
            EXPECT_EQ(map->floorToBar(c.tick), 0) << c.tick;
            EXPECT_EQ(map->ceilToBar(c.tick), 0) << c.tick;
            EXPECT_EQ(map->nearestBeat(double(c.tick)), 0) << c.tick;
            bool startsBar = !c.startsBar;
            EXPECT_EQ(map->nextBeat(double(c.tick), &startsBar), c.nextBeat) << c.tick;
            EXPECT_EQ(startsBar, c.startsBar) << c.tick;
        }
    }
}

TEST(MeterMap, BarsBeforeTheFirstMeterAreFourFour) {
    MeterMap map{};
    ASSERT_TRUE(map.set(2, 3, 4, false));
    EXPECT_EQ(map.meterAt(1).numerator, 4);
    EXPECT_EQ(map.barStart(2), 2 * 3840);
    EXPECT_EQ(map.barStart(3), 2 * 3840 + 2880);
    EXPECT_EQ(map.barOf(2 * 3840 + 2880), 3u);
    map.free();
}

TEST(MeterMap, HugePositionsStayDefined) {
    Map map;
    map->set(0, 1, 32, false);  // the shortest bar: 120 ticks
    EXPECT_EQ(map->barOf(INT64_MAX), UINT32_MAX);
    EXPECT_EQ(map->barStart(UINT32_MAX), int64_t(UINT32_MAX) * 120);
    EXPECT_EQ(map->ceilToBar(int64_t(UINT32_MAX) * 120 + 1), (int64_t(UINT32_MAX) + 1) * 120);
    bool startsBar = false;
    EXPECT_GT(map->nextBeat(1e300, &startsBar), 0);
    EXPECT_GT(map->nearestBeat(INFINITY), 0);
}

TEST(MeterMap, BeatsInBarCountDottedBeatsOfCompoundMeters) {
    struct Case {
        uint32_t n, d, beats;
        int64_t beat;
    };
    const Case cases[] = {{4, 4, 4, 960}, {6, 8, 2, 1440}, {3, 8, 3, 480},  {12, 8, 4, 1440},
                          {9, 16, 3, 720}, {6, 4, 6, 960}, {5, 8, 5, 480}, {3, 4, 3, 960}};
    for (const Case& c : cases) {
        Map map;
        ASSERT_TRUE(map->set(1, c.n, c.d, false));
        int64_t beat = 0;
        EXPECT_EQ(map->beatsInBar(1, &beat), c.beats) << c.n << "/" << c.d;
        EXPECT_EQ(beat, c.beat) << c.n << "/" << c.d;
        EXPECT_EQ(map->beatsInBar(0, nullptr), 4u);
    }
}

}  // namespace
}  // namespace kv
