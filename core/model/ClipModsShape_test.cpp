#include <gtest/gtest.h>

#include <cmath>

#include "core/model/TrackRecords.h"

namespace kv {
namespace {

ClipMods mods(int16_t gain, int64_t fadeIn, int64_t fadeOut, int8_t velocityStart = 0, int8_t velocityEnd = 0) {
    ClipMods m{};
    m.gain = gain;
    m.fadeIn = fadeIn;
    m.fadeOut = fadeOut;
    m.velocityStart = velocityStart;
    m.velocityEnd = velocityEnd;
    return m;
}

TEST(ClipModsShape, IsEmpty) {
    EXPECT_TRUE(ClipMods::isEmpty(ClipMods{}));
    ClipMods m{};
    m.transpose = 1;
    EXPECT_FALSE(ClipMods::isEmpty(m));
    EXPECT_FALSE(ClipMods::isEmpty(mods(0, 0, 10)));
}

TEST(ClipModsShape, GainAt) {
    struct Case {
        ClipMods m;
        double position;
        double gain;
    };
    const double tenDb = std::pow(10.0, 0.5);
    const Case cases[] = {
        {mods(0, 0, 0), 500, 1.0},         {mods(200, 0, 0), 500, 10.0},   {mods(100, 0, 0), -5, tenDb},
        {mods(0, 1000, 0), 250, 0.25},     {mods(0, 1000, 0), 0, 0.0},     {mods(0, 1000, 0), -20, 0.0},
        {mods(0, 1000, 0), 1000, 1.0},     {mods(0, 0, 1000), 3500, 0.5},  {mods(0, 0, 1000), 4000, 0.0},
        {mods(0, 0, 1000), 4500, 0.0},     {mods(0, 0, 1000), 3000, 1.0},  {mods(-200, 2000, 2000), 1000, 0.05},
        {mods(0, 2000, 2000), 2000, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ClipMods::gainAt(c.m, 4000, c.position), c.gain, 1e-12)
            << c.m.gain << " in " << c.m.fadeIn << " out " << c.m.fadeOut << " at " << c.position;
}

TEST(ClipModsShape, VelocityAt) {
    struct Case {
        ClipMods m;
        int64_t length;
        double position;
        uint32_t velocity, result;
    };
    const Case cases[] = {
        {mods(0, 0, 0, -50, 50), 1920, 960, 80, 80},   {mods(0, 0, 0, -50, 50), 1920, 1920, 80, 120},
        {mods(0, 0, 0, -50, 50), 1920, 0, 80, 40},     {mods(0, 0, 0, -50, 50), 1920, 5000, 80, 120},
        {mods(0, 0, 0, -50, 50), 1920, -10, 80, 40},   {mods(0, 0, 0, 100, 100), 1920, 0, 100, 127},
        {mods(0, 0, 0, -100, -100), 1920, 0, 100, 1},  {mods(0, 0, 0, 0, 0), 1920, 0, 0, 0},
        {mods(0, 0, 0, 0, 0), 1920, 0, 200, 200},      {mods(0, 0, 0, 50, 0), 0, 500, 10, 15},
        {mods(0, 0, 0, 5, 5), 1920, 0, 10, 11},  // 10.5 rounds away from zero
        {mods(0, 0, 0, 0, 10), 1000, 500, 50, 53},     // 52.5 rounds up
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipMods::velocityAt(c.m, c.length, c.position, c.velocity), c.result)
            << int(c.m.velocityStart) << ".." << int(c.m.velocityEnd) << " at " << c.position << "/" << c.length;
}

}  // namespace
}  // namespace kv
