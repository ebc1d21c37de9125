#include "core/model/LaneTargets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/l10n/L10nTesting.h"
#include "core/model/SoundRecords.h"

namespace kv {
namespace {

TEST(LaneTargets, KeysRangesAndKinds) {
    struct Case {
        const char* key;
        int32_t minimum, maximum, defaultValue;
    };
    const Case cases[kLaneTargetCount] = {
        {"cc", 0, 127, 0},           {"pitchBend", -8192, 8191, 0}, {"pressure", 0, 127, 0}, {"program", 0, 127, 0},
        {"volume", 0, 127, 100},     {"pan", -64, 63, 0},           {"laneVolume", 0, 127, 100},
        {"lanePan", -64, 63, 0},     {"laneTune", -12, 12, 0},      {"laneDecay", 0, 127, 64},
        {"node", 0, 1000, 500},
    };
    for (uint32_t t = 0; t < kLaneTargetCount; ++t) {
        const Case& c = cases[t];
        EXPECT_STREQ(laneTargetKey(t), c.key);
        EXPECT_EQ(parseLaneTarget(c.key), int32_t(t));
        LaneRange r = LaneRange::of(t, 0);
        EXPECT_EQ(r.minimum, c.minimum) << c.key;
        EXPECT_EQ(r.maximum, c.maximum) << c.key;
        EXPECT_EQ(r.defaultValue, c.defaultValue) << c.key;
        EXPECT_EQ(isPerLaneTarget(t), t >= 6 && t <= 9) << c.key;
        EXPECT_EQ(isProgramTarget(t), t == 3) << c.key;
    }
    EXPECT_STREQ(laneTargetKey(11), "");
    EXPECT_EQ(parseLaneTarget("Volume"), -1);
    EXPECT_EQ(parseLaneTarget(""), -1);
    EXPECT_EQ(parseLaneTarget(nullptr), -1);
    EXPECT_EQ(LaneRange::of(kTargetCc, kLaneWide).maximum, 16383);
    EXPECT_EQ(LaneRange::of(kTargetVolume, kLaneWide).maximum, 127);  // wide only widens controllers
    LaneRange none = LaneRange::of(11, 0);
    EXPECT_EQ(none.minimum, 0);
    EXPECT_EQ(none.maximum, 0);
}

class LaneTitles : public L10nTest {};

std::string title(uint32_t target, uint32_t controller, const char* name, uint32_t size = 64) {
    char out[64];
    std::memset(out, 'Z', sizeof out);
    laneTitle(target, controller, name, out, size);
    return out;
}

TEST_F(LaneTitles, English) {
    struct Case {
        uint32_t target, controller;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {kTargetCc, 74, nullptr, "CC 74 Brightness"},
        {kTargetCc, 3, nullptr, "CC 3"},
        {kTargetCc, 0, nullptr, "CC 0 Bank Select"},
        {kTargetCc, 127, "ignored", "CC 127"},
        {kTargetPitchBend, 0, nullptr, "Pitch Bend"},
        {kTargetPressure, 0, nullptr, "Pressure"},
        {kTargetProgram, 0, nullptr, "Program"},
        {kTargetVolume, 0, nullptr, "Volume"},
        {kTargetPan, 0, nullptr, "Pan"},
        {kTargetLaneVolume, 0, "Snare", "Snare Volume"},
        {kTargetLanePan, 0, "Kick", "Kick Pan"},
        {kTargetLaneTune, 0, "Tom", "Tom Tune"},
        {kTargetLaneDecay, 0, nullptr, " Decay"},
        {kTargetNode, 2, "Cutoff", "Cutoff"},
        {kTargetNode, 2, nullptr, ""},
        {11, 0, "x", "?"},
        {255, 0, nullptr, "?"},
    };
    for (const Case& c : cases) EXPECT_EQ(title(c.target, c.controller, c.name), c.expected);
    // Cut to fit, with the full length answered.
    char small[8];
    EXPECT_EQ(laneTitle(kTargetCc, 74, nullptr, small, sizeof small), 16u);
    EXPECT_STREQ(small, "CC 74 B");
    EXPECT_EQ(laneTitle(kTargetPitchBend, 0, nullptr, nullptr, 0), 10u);
}

TEST_F(LaneTitles, ControllerNames) {
    const uint32_t named[] = {0, 1, 2, 4, 5, 7, 8, 10, 11, 64, 65, 66, 67, 71, 72, 73, 74, 91, 93};
    uint32_t count = 0;
    for (uint32_t cc = 0; cc < 300; ++cc)
        if (*ccName(cc)) ++count;
    EXPECT_EQ(count, sizeof named / sizeof named[0]);
    for (uint32_t cc : named) EXPECT_STRNE(ccName(cc), "") << cc;
    EXPECT_STREQ(ccName(64), "Sustain");
    EXPECT_STREQ(ccName(93), "Chorus");
    EXPECT_STREQ(ccName(3), "");
}

TEST_F(LaneTitles, Translated) {
    ASSERT_TRUE(loadTestCatalog("fr-FR", R"json(
        "CC %u %s": {"source": "CC %u %s", "text": "%s (CC %u, 100%%)"},
        "Brightness": {"source": "Brightness", "text": "Brillance"},
        "{lane} Volume": {"source": "{lane} Volume", "text": "Volume de {lane}"},
        "Pitch Bend": {"source": "Pitch Bend", "text": "Pitch bend"},
        "CC %u": {"source": "CC %u", "text": "%n%s%s%d%x CC %u%"})json"));
    EXPECT_EQ(title(kTargetCc, 74, nullptr), "Brillance (CC 74, 100%)");
    EXPECT_EQ(title(kTargetLaneVolume, 0, "Caisse"), "Volume de Caisse");
    EXPECT_EQ(title(kTargetPitchBend, 0, nullptr), "Pitch bend");
    // A catalogue's stray conversions are printed, never followed.
    EXPECT_EQ(title(kTargetCc, 3, nullptr), "%n%d%x CC 3%");
}

TEST(LaneTargets, Curves) {
    struct Case {
        uint32_t shape;
        int32_t curvature;
        double x, expected;
    };
    const Case cases[] = {
        {kShapeHold, 0, 0.5, 0.0},     {kShapeHold, 0, 1.0, 0.0},      {kShapeHold, 0, 2.0, 0.0},
        {kShapeLinear, 0, 0.25, 0.25}, {kShapeLinear, 0, -1.0, 0.0},   {kShapeLinear, 0, 1.5, 1.0},
        {kShapeSmooth, 0, 0.5, 0.5},   {kShapeSmooth, 0, 0.25, 0.15625}, {kShapeCurve, 100, 0.5, 0.03125},
        {kShapeCurve, -100, 0.5, 1.0 - 0.03125}, {kShapeCurve, 0, 0.3, 0.3}, {kShapeCurve, 500, 0.5, 0.03125},
        {kShapeCurve, 50, 0.5, 0.125}, {kShapeCurve, -300, 0.5, 1.0 - 0.03125}, {9, 0, 0.7, 0.7},
        {kShapeCurve, 100, 1.0, 1.0},  {kShapeSmooth, 0, 0.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(automationCurve(c.shape, c.curvature, c.x), c.expected, 1e-12)
            << c.shape << " " << c.curvature << " " << c.x;
    EXPECT_EQ(automationCurve(kShapeLinear, 0, std::nan("")), 0.0);
}

TEST(LaneTargets, Permille) {
    EXPECT_FLOAT_EQ(lerpPermille(10.0f, 20.0f, false, 250), 12.5f);
    EXPECT_FLOAT_EQ(lerpPermille(10.0f, 20.0f, true, 250), 13.0f);   // halves go up
    EXPECT_FLOAT_EQ(lerpPermille(-10.0f, -20.0f, true, 250), -12.0f);  // -12.5 goes up too
    EXPECT_FLOAT_EQ(lerpPermille(10.0f, 20.0f, false, -5), 10.0f);
    EXPECT_FLOAT_EQ(lerpPermille(10.0f, 20.0f, false, 4000), 20.0f);
    EXPECT_FLOAT_EQ(lerpPermille(20.0f, 10.0f, false, 100), 19.0f);

    EXPECT_EQ(fractionPermille(10.0f, 20.0f, 15.0f), 500);
    EXPECT_EQ(fractionPermille(10.0f, 20.0f, 5.0f), 0);
    EXPECT_EQ(fractionPermille(10.0f, 20.0f, 25.0f), 1000);
    EXPECT_EQ(fractionPermille(10.0f, 10.0f, 10.0f), 0);
    EXPECT_EQ(fractionPermille(20.0f, 10.0f, 15.0f), 0);
    EXPECT_EQ(fractionPermille(0.0f, 2000.0f, 1.0f), 1);  // 0.5 rounds away from zero
    EXPECT_EQ(fractionPermille(0.0f, 1.0f, std::nanf("")), 0);
}

}  // namespace
}  // namespace kv
