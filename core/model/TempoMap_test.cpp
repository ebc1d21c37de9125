#include "core/model/TempoMap.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

namespace kv {
namespace {

struct Map {
    TempoMap m{};
    explicit Map(double bpm = 120.0) { m.init(nullptr, bpm); }
    ~Map() { m.free(); }
    TempoMap* operator->() { return &m; }
};

// Seconds from tick 0 to `tick` by summing 60 / (960 bpm) over small slices,
// independent of the map's closed forms.
double integratedSeconds(const TempoMap& map, double tick) {
    const int slices = 200000;
    double step = tick / slices;
    double sum = 0.0;
    for (int i = 0; i < slices; ++i) sum += step * 0.0625 / map.bpmAt((i + 0.5) * step);
    return map.startSeconds + sum;
}

TEST(TempoMap, ConstantAndRampTimesFromTheirFormulas) {
    struct Case {
        double from, to;
        bool ramp;
        double tick, seconds;
    };
    const double ramp = 3840 * 0.0625 / 60 * std::log(2.0);
    const Case cases[] = {
        {120, 120, false, 960, 0.5},
        {120, 120, false, 0, 0.0},
        {60, 120, true, 3840, ramp},
        {60, 120, false, 3840, 4.0},  // no ramp: 60 bpm holds to the next point
        {120, 60, true, 3840, ramp},  // a slowing ramp takes as long as the speeding one
    };
    for (const Case& c : cases) {
        Map map(c.from);
        map->set(0, c.from, c.ramp);
        map->set(3840, c.to, false);
        EXPECT_NEAR(map->secondsAt(c.tick), c.seconds, 1e-12) << c.from << "->" << c.to;
        EXPECT_NEAR(map->tickAt(c.seconds), c.tick, 1e-9) << c.from << "->" << c.to;
    }
}

TEST(TempoMap, RampMatchesIntegratedTempo) {
    Map map(90);
    map->set(0, 90, true);
    map->set(1920, 200, true);
    map->set(5760, 40, false);
    map->set(9000, 133, true);  // last point: its ramp has nowhere to go
    for (double tick : {500.0, 1920.0, 3000.0, 5760.0, 7000.0, 12000.0})
        EXPECT_NEAR(map->secondsAt(tick), integratedSeconds(map.m, tick), 1e-6) << tick;
    EXPECT_DOUBLE_EQ(map->bpmAt(960), 145.0);
    EXPECT_DOUBLE_EQ(map->bpmAt(10000), 133.0);
}

TEST(TempoMap, PointsCacheTheirTimes) {
    Map map;
    map->set(3840, 60, true);
    map->set(7680, 180, false);
    map->set(1920, 100, false);
    ASSERT_EQ(map->points.count, 4u);
    for (const TempoPoint& p : map->points) {
        EXPECT_DOUBLE_EQ(p.seconds, map->secondsAt(double(p.tick)));
        // Continuous across every point.
        EXPECT_NEAR(map->secondsAt(double(p.tick) - 1e-6), p.seconds, 1e-8);
    }
    map->setStartSeconds(2.5);
    EXPECT_DOUBLE_EQ(map->points[0].seconds, 2.5);
    EXPECT_DOUBLE_EQ(map->secondsAt(960), 3.0);
    EXPECT_DOUBLE_EQ(map->tickAt(3.0), 960);
    map->setStartSeconds(NAN);
    EXPECT_EQ(map->startSeconds, 0.0);
}

TEST(TempoMap, BeforeTheFirstPointItsTempoHolds) {
    Map map(120);
    map->set(0, 120, true);
    map->set(3840, 240, false);
    EXPECT_DOUBLE_EQ(map->secondsAt(-960), -0.5);
    EXPECT_DOUBLE_EQ(map->tickAt(-0.5), -960);
    EXPECT_DOUBLE_EQ(map->bpmAt(-7680), 120);  // not extrapolated along the ramp
}

TEST(TempoMap, SetReplacesOnlyThatPoint) {
    Map map;
    map->set(960, 90, false);
    map->set(1920, 150, true);
    map->set(960, 100, true);
    ASSERT_EQ(map->points.count, 3u);
    EXPECT_EQ(map->points[1].tick, 960);
    EXPECT_EQ(map->points[1].bpm, 100);
    EXPECT_EQ(map->points[1].ramp, 1);
    EXPECT_EQ(map->points[2].bpm, 150);
    EXPECT_EQ(map->points[2].ramp, 1);
    EXPECT_EQ(map->points[0].bpm, 120);
}

TEST(TempoMap, RemoveKeepsTheFirstPoint) {
    Map map;
    EXPECT_FALSE(map->remove(0));
    EXPECT_FALSE(map->remove(960));  // a map of one point
    map->set(960, 60, false);
    map->set(1920, 240, false);
    EXPECT_FALSE(map->remove(0));
    EXPECT_FALSE(map->remove(961));
    EXPECT_TRUE(map->remove(960));
    ASSERT_EQ(map->points.count, 2u);
    EXPECT_DOUBLE_EQ(map->points[1].seconds, 1.0);  // recomputed at 120 bpm
}

TEST(TempoMap, RampOfNeedsADifferentLaterTempo) {
    Map map;
    double next = -1;
    int64_t distance = -1;
    map->set(0, 120, true);
    EXPECT_FALSE(map->rampOf(0, &next, &distance));  // no next point
    map->set(960, 120, false);
    EXPECT_FALSE(map->rampOf(0, &next, &distance));  // same tempo
    map->set(960, 60, false);
    EXPECT_TRUE(map->rampOf(0, &next, &distance));
    EXPECT_EQ(next, 60);
    EXPECT_EQ(distance, 960);
    EXPECT_FALSE(map->rampOf(1, &next, &distance));
    EXPECT_FALSE(map->rampOf(7, &next, &distance));
    // Past the ramp's end the end tempo holds.
    EXPECT_NEAR(map->rampSeconds(0, 1920) - map->rampSeconds(0, 960), 1.0, 1e-12);
}

TEST(TempoMap, CopyTakesPointsAndStart) {
    Map a;
    a->set(960, 60, true);
    a->set(4800, 90, false);
    a->setStartSeconds(1.25);
    Map b(200);
    b->copy(a.m);
    ASSERT_EQ(b->points.count, 3u);
    EXPECT_EQ(std::memcmp(b->points.data, a->points.data, sizeof(TempoPoint) * 3), 0);
    EXPECT_EQ(b->startSeconds, 1.25);
    b->copy(b.m);
    EXPECT_EQ(b->points.count, 3u);
}

TEST(TempoMap, StepRampsReplacesRampsWithSteps) {
    Map map(60);
    map->set(0, 60, true);
    map->set(3840, 120, false);
    map->set(5000, 80, false);
    Map out;
    map->stepRamps(960, &out.m);
    struct Want {
        int64_t tick;
        double bpm;
    };
    const Want want[] = {{0, 67.5}, {960, 82.5}, {1920, 97.5}, {2880, 112.5}, {3840, 120}, {5000, 80}};
    ASSERT_EQ(out->points.count, 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(out->points[i].tick, want[i].tick);
        EXPECT_DOUBLE_EQ(out->points[i].bpm, want[i].bpm);
        EXPECT_EQ(out->points[i].ramp, 0);
        EXPECT_DOUBLE_EQ(out->points[i].seconds, map->secondsAt(double(want[i].tick)));
    }

    // The last step is cut by the next point: its tempo is taken at its own tick.
    map->stepRamps(1800, &out.m);
    ASSERT_EQ(out->points.count, 5u);
    EXPECT_DOUBLE_EQ(out->points[1].bpm, map->bpmAt(2700));
    EXPECT_EQ(out->points[2].tick, 3600);
    EXPECT_DOUBLE_EQ(out->points[2].bpm, map->bpmAt(3600));

    // A step that is not positive makes one step; stepping in place works.
    map->stepRamps(0, &map.m);
    ASSERT_EQ(map->points.count, 3u);
    EXPECT_DOUBLE_EQ(map->points[0].bpm, 90);
    EXPECT_EQ(map->points[0].ramp, 0);
}

TEST(TempoMap, EmptyMapReadsAs120) {
    TempoMap map{};
    EXPECT_DOUBLE_EQ(map.secondsAt(960), 0.5);
    EXPECT_DOUBLE_EQ(map.tickAt(1.0), 1920);
    EXPECT_DOUBLE_EQ(map.bpmAt(5), 120);
}

TEST(TempoMapDeathTest, SetRefusesNegativeTickAndTempo) {
    Map map;
    EXPECT_DEATH(map->set(-1, 120, false), "assertion failed: tick >= 0 && bpm > 0.0");
    EXPECT_DEATH(map->set(0, 0.0, false), "assertion failed: tick >= 0 && bpm > 0.0");
    EXPECT_DEATH(map->set(0, NAN, false), "assertion failed: tick >= 0 && bpm > 0.0");
}

// Playable random maps: every tick and every time goes there and back within
// a tiny fraction of a tick, and time only moves forward.
TEST(TempoMap, RandomMapsRoundTrip) {
    std::mt19937_64 rng(7);
    for (int round = 0; round < 200; ++round) {
        Map map(120);
        int points = 1 + int(rng() % 60);
        int64_t tick = 0;
        for (int i = 0; i < points; ++i) {
            std::uniform_real_distribution<double> bpm(20.0, 400.0);
            map->set(tick, bpm(rng), rng() % 2 == 0);
            tick += 1 + int64_t(rng() % (i % 7 == 0 ? 4000000000ull : 20000ull));
        }
        map->setStartSeconds(double(rng() % 100) - 50.0);
        double last = double(map->points[map->points.count - 1].tick) + 100000.0;
        double before = -1e300;
        for (int i = 0; i < 300; ++i) {
            double t = std::uniform_real_distribution<double>(-5000.0, last)(rng);
            if (i % 3 == 0) t = std::floor(t);
            double s = map->secondsAt(t);
            ASSERT_NEAR(map->tickAt(s), t, 1e-3) << "round " << round << " tick " << t;
            ASSERT_NEAR(map->secondsAt(map->tickAt(s)), s, 1e-9 * std::max(1.0, std::fabs(s)));
        }
        // Monotone: later ticks never come earlier.
        for (int i = 0; i < 200; ++i) {
            double t = last * i / 200.0;
            double s = map->secondsAt(t);
            ASSERT_GE(s, before);
            before = s;
        }
    }
}

// Any tempo a row may hold (above 0 and finite) at any tick keeps every time
// finite: nothing divides by zero or turns into NaN.
TEST(TempoMap, ExtremeTempoValuesStayFinite) {
    const double tempos[] = {DBL_MAX, DBL_MIN, 4.9e-324, 1e-300, 1e300, 1e-7, 1e10, 120.0, 120.0000000001};
    const int64_t ticks[] = {1, 960, 1ll << 32, 1ll << 53, INT64_MAX / 2, INT64_MAX};
    std::mt19937_64 rng(11);
    for (int round = 0; round < 400; ++round) {
        Map map(tempos[rng() % 9]);
        int n = 1 + int(rng() % 6);
        for (int i = 0; i < n; ++i) map->set(ticks[rng() % 6] - int64_t(rng() % 2), tempos[rng() % 9], rng() % 2);
        std::feclearexcept(FE_ALL_EXCEPT);
        for (const TempoPoint& p : map->points) ASSERT_TRUE(std::isfinite(p.seconds));
        for (int i = 0; i < 50; ++i) {
            double t = double(ticks[rng() % 6]) * std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
            double s = map->secondsAt(t);
            ASSERT_TRUE(std::isfinite(s));
            ASSERT_TRUE(std::isfinite(map->tickAt(s)));
            ASSERT_TRUE(std::isfinite(map->bpmAt(t)));
            ASSERT_GT(map->bpmAt(t), 0.0);
        }
        ASSERT_FALSE(std::fetestexcept(FE_DIVBYZERO | FE_INVALID)) << "round " << round;
    }
}

}  // namespace
}  // namespace kv
