#include "core/model/Tuning.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/l10n/L10nTesting.h"

namespace kv {
namespace {

TEST(Tuning, EveryPreset) {
    struct Case {
        const char* name;
        std::vector<uint8_t> pitches;  // highest string first
    };
    const Case cases[kTuningPresetCount] = {
        {"Guitar \u2014 Standard", {64, 59, 55, 50, 45, 40}},
        {"Guitar \u2014 Drop D", {64, 59, 55, 50, 45, 38}},
        {"7-String Guitar \u2014 Standard", {64, 59, 55, 50, 45, 40, 35}},
        {"Bass \u2014 Standard", {43, 38, 33, 28}},
        {"5-String Bass \u2014 Standard", {43, 38, 33, 28, 23}},
        {"Guitar \u2014 Half Step Down", {63, 58, 54, 49, 44, 39}},
        {"Guitar \u2014 D Standard", {62, 57, 53, 48, 43, 38}},
        {"Guitar \u2014 Drop C", {62, 57, 53, 48, 43, 36}},
        {"7-String Guitar \u2014 Drop A", {64, 59, 55, 50, 45, 40, 33}},
        {"8-String Guitar \u2014 Standard", {64, 59, 55, 50, 45, 40, 35, 30}},
        {"8-String Guitar \u2014 Drop E", {64, 59, 55, 50, 45, 40, 35, 28}},
        {"Baritone Guitar \u2014 B Standard", {59, 54, 50, 45, 40, 35}},
        {"Baritone Guitar \u2014 Drop G", {57, 52, 48, 43, 38, 31}},
    };
    for (uint32_t p = 0; p < kTuningPresetCount; ++p) {
        Tuning t;
        std::memset(&t, 0xAB, sizeof t);
        EXPECT_EQ(tuningPreset(&t, p), &t);
        const Case& c = cases[p];
        ASSERT_EQ(t.stringCount, c.pitches.size()) << p;
        for (uint32_t s = 0; s < 16; ++s) EXPECT_EQ(t.pitches[s], s < c.pitches.size() ? c.pitches[s] : 0) << p;
        EXPECT_STREQ(tuningEnglishName(p), c.name);
    }
    EXPECT_STREQ(tuningEnglishName(13), "");
}

class TuningNames : public L10nTest {};

TEST_F(TuningNames, TranslatedAsTuningNames) {
    EXPECT_STREQ(tuningName(1), "Guitar \u2014 Drop D");
    EXPECT_STREQ(tuningName(13), "");
    ASSERT_TRUE(loadTestCatalog("fr-FR", R"(
        "a tuning\u2019s name\u0004Guitar \u2014 Drop D": {"source": "Guitar \u2014 Drop D", "text": "Guitare \u2014 Drop D"},
        "Bass \u2014 Standard": {"source": "Bass \u2014 Standard", "text": "wrong context"})"));
    EXPECT_STREQ(tuningName(1), "Guitare \u2014 Drop D");
    EXPECT_STREQ(tuningName(3), "Bass \u2014 Standard");
    EXPECT_STREQ(tuningEnglishName(1), "Guitar \u2014 Drop D");
    EXPECT_STREQ(tuningName(200), "");
}

using TuningDeathTest = ::testing::Test;

TEST_F(TuningDeathTest, UnknownPresetIsFatal) {
    Tuning t;
    EXPECT_DEATH(tuningPreset(&t, 13), "assertion failed: !\"unknown tuning preset\"\n");
}

}  // namespace
}  // namespace kv
