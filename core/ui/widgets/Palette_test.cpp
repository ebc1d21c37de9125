#include <gtest/gtest.h>

#include <cstring>

#include "core/ui/widgets/Palette.h"

namespace kv {
namespace {

TEST(Palette, AppearancesReplaceEveryEntry) {
    Palette light, both;
    buildPalette(&light, kAppearanceLight);
    std::memset(&both, 0, sizeof both);
    buildPalette(&both, kAppearanceLight);
    buildPalette(&both, kAppearanceDark);
    EXPECT_EQ(light[0], 0xf4f4f6ffu);
    EXPECT_EQ(both[0], 0x1a1b1effu);
    EXPECT_EQ(light[44], 0x00000007u);
    EXPECT_EQ(both[44], 0x00000024u);
    EXPECT_EQ(light[51], 0x98640dffu);
    EXPECT_EQ(both[51], 0xe3a93cffu);
    uint32_t same = 0;
    for (uint32_t i = 0; i < kPaletteSize; ++i) same += light[i] == both[i];
    for (uint32_t i = 83; i < 88; ++i) EXPECT_EQ(light[i], both[i]) << i;
    // Only a few entries besides the fixed five happen to agree (7/82 white in light, ...).
    EXPECT_LT(same, 12u);
}

TEST(Palette, ColourHelpers) {
    EXPECT_EQ(withAlpha(0x98640dff, 0x11f), 0x98640d1fu);
    struct Dim {
        Colour in, out;
    } dims[] = {{0x123456ff, 0x12345666}, {0x1234561f, 0x1234560c}, {0x12345600, 0x12345600}};
    for (const Dim& d : dims) {
        EXPECT_EQ(dimIfDisabled(d.in, WidgetState{0, 0, 0, 1, 0}), d.out);
        EXPECT_EQ(dimIfDisabled(d.in, WidgetState{1, 1, 1, 0, 1}), d.in);
    }
    EXPECT_EQ(mixColour(0x000000ff, 0xffffffff, 0.5f), 0x808080ffu);
    EXPECT_EQ(mixColour(0x10203040, 0xf0e0d0c0, 0), 0x10203040u);
    EXPECT_EQ(mixColour(0x10203040, 0xf0e0d0c0, 1), 0xf0e0d0c0u);
    EXPECT_EQ(trackColour(1), 0xe5484dffu);
    EXPECT_EQ(trackColour(9), 0xe5484dffu);
    EXPECT_EQ(trackColour(0), 0x8d7b4effu);
    EXPECT_EQ(trackColour(4), 0xf5a524ffu);
}

TEST(Palette, ContrastingTextFollowsLuminance) {
    struct Case {
        Colour background, want;
        const char* why;
    } cases[] = {
        {0xffffffff, 0x1c1d21ff, "white"},
        {0x000000ff, 0xffffffff, "black"},
        {0x98640dff, 0xffffffff, "light accent"},
        {0x98640d00, 0xffffffff, "alpha ignored"},
        {0xe3a93cff, 0x1c1d21ff, "dark accent"},
        // sRGB grey 0x7e: L = 0.2086 just above the switch-over at 0.2059; 0x7c: 0.2016 below.
        {0x7e7e7eff, 0x1c1d21ff, "grey above the switch"},
        {0x7c7c7cff, 0xffffffff, "grey below the switch"},
    };
    for (const Case& c : cases) EXPECT_EQ(contrastingTextColour(c.background), c.want) << c.why;
}

}  // namespace
}  // namespace kv
