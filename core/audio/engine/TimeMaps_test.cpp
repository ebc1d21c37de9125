#include "core/audio/engine/TimeMaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kv {
namespace {

TEST(TimeMaps, OnePointExtrapolatesAlongTheSlopes) {
    const TimePoint one[] = {{10, 20}};
    EXPECT_DOUBLE_EQ(timeMapInverse(one, 1, 1, 2, 15), 30);
    EXPECT_DOUBLE_EQ(timeMapInverse(one, 1, 1, 2, 5), 15);
    EXPECT_DOUBLE_EQ(timeMapAt(one, 1, 1, 2, 30), 15);
    EXPECT_DOUBLE_EQ(timeMapAt(one, 1, 1, 2, 15), 5);
    EXPECT_DOUBLE_EQ(timeMapAt(one, 1, 3, 3, 20 + 1), 10 + 1.0 / 3);
}

TEST(TimeMaps, InterpolatesBetweenPoints) {
    const TimePoint map[] = {{0, 1}, {2, 2}, {4, 6}, {5, 6.5}};
    struct Case {
        double first, second;
    };
    const Case cases[] = {{0, 1}, {1, 1.5}, {2, 2}, {3, 4}, {4.5, 6.25}, {5, 6.5}, {7, 7}, {-1, 0.5}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(timeMapInverse(map, 4, 0.5, 0.25, c.first), c.second) << c.first;
        EXPECT_DOUBLE_EQ(timeMapAt(map, 4, 0.5, 0.25, timeMapInverse(map, 4, 0.5, 0.25, c.first)), c.first);
    }
}

TEST(TimeMaps, NoPointsAndBadSlopes) {
    EXPECT_EQ(timeMapInverse(nullptr, 0, 1, 1, 4.5), 4.5);
    EXPECT_EQ(timeMapAt(nullptr, 3, 1, 1, 4.5), 4.5);
    const TimePoint one[] = {{10, 20}};
    // A slope that is not positive counts as 1 on the way back.
    EXPECT_DOUBLE_EQ(timeMapAt(one, 1, 0, -2, 25), 15);
    EXPECT_DOUBLE_EQ(timeMapAt(one, 1, NAN, 0, 15), 5);
}

TEST(TimeMaps, RandomMapsRoundTrip) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> gap(0.001, 10.0);
    for (int round = 0; round < 100; ++round) {
        TimePoint points[40];
        uint32_t n = 1 + uint32_t(rng() % 40);
        double a = gap(rng) - 5, b = gap(rng) - 5;
        for (uint32_t i = 0; i < n; ++i) {
            points[i] = {a, b};
            a += gap(rng);
            b += gap(rng);
        }
        double slopeBefore = gap(rng), slopeAfter = gap(rng);
        for (int i = 0; i < 100; ++i) {
            double x = std::uniform_real_distribution<double>(-50, a + 50)(rng);
            double y = timeMapInverse(points, n, slopeBefore, slopeAfter, x);
            ASSERT_NEAR(timeMapAt(points, n, slopeBefore, slopeAfter, y), x, 1e-9) << round;
        }
    }
}

}  // namespace
}  // namespace kv
