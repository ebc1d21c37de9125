#include <gtest/gtest.h>

#include <cmath>

#include "core/ui/widgets/WidgetTesting.h"

namespace kv {
namespace {

TEST(ToolIcons, CommandCountsAndColours) {
    // Commands each icon draws, counted from its drawing.
    const uint32_t counts[20] = {0, 24, 2, 6, 9, 9, 4, 18, 19, 5, 6, 4, 3, 3, 5, 4, 5, 3, 28, 12};
    DrawList list;
    list.init(nullptr);
    for (uint32_t icon = 0; icon < 22; ++icon) {
        list.clear();
        list.toolIcon(uint8_t(icon), 50, 50, 0x11223380);
        EXPECT_EQ(list.count, icon < 20 ? counts[icon] : 0u) << icon;
        for (uint32_t i = 0; i < list.count; ++i) EXPECT_EQ(list.commands[i].colour, 0x11223380u);
    }
    list.free();
}

TEST(ToolIcons, ArrowheadsMeetTheirShafts) {
    TestPainter t(0, 0);
    t.list.toolIcon(1, 0, 0, 0xff);
    const DrawCommand* c = t.list.commands;
    // Up: tip line first at y -9, base (11th) at -4, 3.75 each side, where the left shaft ends.
    EXPECT_EQ(c[1].y0, -9);
    EXPECT_EQ(c[1].x0, -4);
    EXPECT_EQ(c[1].x1, -4);
    EXPECT_EQ(c[11].y0, -4);
    EXPECT_EQ(c[11].x0, -7.75f);
    EXPECT_EQ(c[11].x1, -0.25f);
    EXPECT_EQ(c[0].y1, -4);
    // Down: tip at +9, base last at +4, the right shaft's bottom.
    EXPECT_EQ(c[13].y0, 9);
    EXPECT_EQ(c[23].y0, 4);
    EXPECT_EQ(c[12].y1, 4);
    EXPECT_EQ(c[23].size, 0.8f);
    // The bend's curve ends at (6, -5) and its head's base at -4.5, 3.375 either side.
    t.list.clear();
    t.list.toolIcon(8, 0, 0, 0xff);
    EXPECT_FLOAT_EQ(t.list.commands[8].x1, 6);
    EXPECT_FLOAT_EQ(t.list.commands[8].y1, -5);
    EXPECT_FLOAT_EQ(t.list.commands[18].y0, -4.5f);
    EXPECT_FLOAT_EQ(t.list.commands[18].x1, 9.375f);
    // The star's top spike runs from (0, -8.5) to points from -2.2 to 2.2 across.
    t.list.clear();
    t.list.toolIcon(18, 0, 0, 0xff);
    EXPECT_FLOAT_EQ(t.list.commands[0].y0, -8.5f);
    EXPECT_FLOAT_EQ(std::fabs(t.list.commands[0].x1), 2.2f);
    EXPECT_FLOAT_EQ(std::fabs(t.list.commands[6].x1), 2.2f);
    EXPECT_EQ(describeCommands(t.list).find("nan"), std::string::npos);
}

}  // namespace
}  // namespace kv
