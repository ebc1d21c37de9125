// The preset menus of note-effect curves: each entry's label and the curve
// the entry makes, so a menu built from the labels applies what it says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/l10n/L10nTesting.h"
#include "core/model/Components.h"

namespace kv {
namespace {

class CurvePresetMenu : public L10nTest {};

TEST_F(CurvePresetMenu, EntriesOfEachTarget) {
    struct Case {
        uint8_t target;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {ModTarget::kPitch, {"Dip", "Dive", "Dive+R", "Pre", "Remove"}},
        {ModTarget::kLevel, {"In", "Out", "Swell", "Remove"}},
        {ModTarget::kCc, {"Remove"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ModCurve::presetMenuCount(c.target), c.labels.size()) << int(c.target);
        for (uint32_t i = 0; i < c.labels.size(); ++i)
            EXPECT_EQ(ModCurve::presetMenuLabel(c.target, i), c.labels[i]) << int(c.target) << " entry " << i;
        EXPECT_STREQ(ModCurve::presetMenuLabel(c.target, uint32_t(c.labels.size())), "") << int(c.target);
        EXPECT_STREQ(ModCurve::presetMenuLabel(c.target, 1000), "") << int(c.target);
    }
}

// Each named entry makes the curve of its name: the whammy presets' lowest
// points and the level presets' ends, from the table of shapes.
TEST_F(CurvePresetMenu, NamedEntriesMakeTheirCurves) {
    struct Shape {
        uint32_t entry;
        int16_t first, lowest, last;
    };
    const Shape whammy[] = {{0, 0, -100, 0}, {1, 0, -200, -200}, {2, 0, -400, 0}, {3, -200, -200, 0}};
    for (const Shape& s : whammy) {
        ModCurve c;
        c.whammyPreset(s.entry);
        int16_t lowest = 0;
        for (uint32_t i = 0; i < c.pointCount; ++i) lowest = c.points[i].value < lowest ? c.points[i].value : lowest;
        EXPECT_EQ(c.points[0].value, s.first) << ModCurve::presetMenuLabel(ModTarget::kPitch, s.entry);
        EXPECT_EQ(lowest, s.lowest) << ModCurve::presetMenuLabel(ModTarget::kPitch, s.entry);
        EXPECT_EQ(c.points[c.pointCount - 1].value, s.last) << ModCurve::presetMenuLabel(ModTarget::kPitch, s.entry);
    }
    const Shape level[] = {{0, 0, 0, 100}, {1, 100, 0, 0}, {2, 10, 10, 100}};
    for (const Shape& s : level) {
        ModCurve c;
        c.levelPreset(s.entry);
        EXPECT_EQ(c.points[0].value, s.first) << ModCurve::presetMenuLabel(ModTarget::kLevel, s.entry);
        EXPECT_EQ(c.points[c.pointCount - 1].value, s.last) << ModCurve::presetMenuLabel(ModTarget::kLevel, s.entry);
    }
}

TEST_F(CurvePresetMenu, LabelsFollowTheCatalogue) {
    ASSERT_TRUE(loadTestCatalog("fr-FR", R"("Swell": {"source": "Swell", "text": "Gonfler"},
        "Remove": {"source": "Remove", "text": "Retirer"})"));
    EXPECT_STREQ(ModCurve::presetMenuLabel(ModTarget::kLevel, 2), "Gonfler");
    EXPECT_STREQ(ModCurve::presetMenuLabel(ModTarget::kPitch, 4), "Retirer");
    EXPECT_STREQ(ModCurve::presetMenuLabel(ModTarget::kCc, 0), "Retirer");
    EXPECT_STREQ(ModCurve::presetMenuLabel(ModTarget::kPitch, 0), "Dip");
}

}  // namespace
}  // namespace kv
