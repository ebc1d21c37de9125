#include "core/smart/SmartStyles.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(SmartStyles, NamesByNumber) {
    struct Case {
        uint32_t style;
        const char* name;
        bool grooves;
    };
    const Case cases[] = {
        {1, "Rock", true},           {3, "Jazz Swing", true},      {19, "Drum and Bass", true},
        {23, "6/8 Ballad", true},    {25, "Funk Carioca", true},   {26, "Fingerpicking", false},
        {28, "String Section", false}, {29, "Chant", false},       {31, "Drone", false},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(smartStyleEnglishName(c.style), c.name) << c.style;
        EXPECT_STREQ(smartStyleName(c.style), c.name) << c.style;  // no catalogue loaded
        EXPECT_TRUE(isSmartStyle(c.style));
        EXPECT_EQ(smartStyleHasGrooves(c.style), c.grooves) << c.style;
    }
    for (uint32_t style : {0u, 32u, 255u, 0xffffffffu}) {
        EXPECT_STREQ(smartStyleEnglishName(style), "") << style;
        EXPECT_STREQ(smartStyleName(style), "") << style;
        EXPECT_FALSE(isSmartStyle(style));
        EXPECT_FALSE(smartStyleHasGrooves(style));
    }
}

TEST(SmartStyles, EveryStyleHasADistinctName) {
    for (uint32_t a = 1; a <= kSmartStyleCount; ++a) {
        EXPECT_STRNE(smartStyleEnglishName(a), "") << a;
        for (uint32_t b = a + 1; b <= kSmartStyleCount; ++b) {
            EXPECT_STRNE(smartStyleEnglishName(a), smartStyleEnglishName(b)) << a << " " << b;
        }
    }
}

}  // namespace
}  // namespace kv
