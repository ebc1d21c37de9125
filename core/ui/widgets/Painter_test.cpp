#include <gtest/gtest.h>

#include "core/ui/widgets/WidgetTesting.h"

namespace kv {
namespace {

const char* kRing = " | O 7,17,113,51 r9 98640dff | O 6,16,114,52 r10 98640dff";

TEST(Painter, ButtonStreams) {
    // Rectangle (10, 20)-(110, 48): label centred on x 60 at baseline 38.
    struct Case {
        uint8_t appearance, sizeClass;
        uint32_t style;
        const char* state;
        std::string want;
    } cases[] = {
        {0, 0, 0, "", "R 10,20,110,48 r6 98640dff | T 60,38 f1 2 ffffffff OK"},
        {0, 0, 0, "h", "R 10,20,110,48 r6 86580bff | T 60,38 f1 2 ffffffff OK"},
        {0, 0, 0, "hp", "R 10,20,110,48 r6 774e0aff | T 60,38 f1 2 ffffffff OK"},
        {0, 0, 0, "f", std::string("R 10,20,110,48 r6 98640dff | T 60,38 f1 2 ffffffff OK") + kRing},
        {0, 0, 0, "dfh", "R 10,20,110,48 r6 98640d66 | T 60,38 f1 2 ffffff66 OK"},
        {0, 1, 0, "f",
         "R 10,20,110,48 r10 98640dff | T 60,38 f1 2 ffffffff OK | O 7,17,113,51 r13 98640dff | O 6,16,114,52 r14 "
         "98640dff"},
        {1, 0, 0, "", "R 10,20,110,48 r6 e3a93cff | T 60,38 f1 2 1c1d21ff OK"},
        {0, 0, 1, "o", "R 10,20,110,48 r6 98640d1f | O 10,20,110,48 r6 98640d73 | T 60,38 f1 2 7a4f08ff OK"},
        {0, 0, 1, "od", "R 10,20,110,48 r6 98640d0c | O 10,20,110,48 r6 98640d2e | T 60,38 f1 2 7a4f0866 OK"},
        {0, 0, 1, "", "R 10,20,110,48 r6 0000000f | T 60,38 f1 2 232428ff OK"},
        {1, 0, 1, "p", "R 10,20,110,48 r6 ffffff2b | T 60,38 f1 2 dcdde1ff OK"},
        {1, 1, 1, "h", "R 10,20,110,48 r10 ffffff21 | T 60,38 f1 2 dcdde1ff OK"},
        {0, 0, 2, "", "T 60,38 f1 2 98640dff OK"},
        {0, 0, 2, "h", "R 10,20,110,48 r6 00000017 | T 60,38 f1 2 98640dff OK"},
        {0, 0, 2, "ph", "R 10,20,110,48 r6 00000021 | T 60,38 f1 2 98640dff OK"},
        {0, 0, 2, "pd", "T 60,38 f1 2 98640d66 OK"},
        {0, 0, 3, "", "R 10,20,110,48 r6 c8302b1a | T 60,38 f1 2 b02a25ff OK"},
        {0, 0, 3, "p", "R 10,20,110,48 r6 c8302b34 | T 60,38 f1 2 b02a25ff OK"},
        {0, 0, 3, "h", "R 10,20,110,48 r6 c8302b27 | T 60,38 f1 2 b02a25ff OK"},
        {1, 0, 3, "", "R 10,20,110,48 r6 f0646a29 | T 60,38 f1 2 ff8589ff OK"},
        {0, 0, 9, "h", "T 60,38 f1 2 232428ff OK"},
    };
    for (const auto& c : cases) {
        TestPainter t(c.appearance, c.sizeClass);
        t.p.button(10, 20, 110, 48, c.style, "OK", stateOf(c.state));
        EXPECT_EQ(t.take(), c.want) << "appearance " << int(c.appearance) << " size " << int(c.sizeClass)
                                    << " style " << c.style << " state " << c.state;
    }
}

TEST(Painter, ChipsAndIconButtons) {
    struct Case {
        const char* what;
        uint8_t appearance, sizeClass;
        const char* state;
        std::string want;
        Colour returned;
    } cases[] = {
        {"chip", 0, 0, "", "R 0,0,80,24 r12 0000000f | T 40,16 f0 2 232428ff Bass", 0x232428ff},
        {"chip", 0, 0, "o", "R 0,0,80,24 r12 98640d1f | O 0,0,80,24 r12 98640d73 | T 40,16 f1 2 7a4f08ff Bass",
         0x7a4f08ff},
        {"chip", 1, 1, "hd", "R 0,0,80,24 r12 ffffff07 | T 40,16 f0 2 dcdde166 Bass", 0xdcdde166},
        {"chip", 0, 0, "f",
         "R 0,0,80,24 r12 0000000f | T 40,16 f0 2 232428ff Bass | O -3,-3,83,27 r15 98640dff | O -4,-4,84,28 r16 "
         "98640dff",
         0x232428ff},
        {"tool", 0, 1, "", "", 0x232428ff},
        {"tool", 0, 1, "h", "R 0,0,80,24 r6 00000017", 0x232428ff},
        {"tool", 0, 0, "o", "R 0,0,80,24 r6 98640d1f | O 0,0,80,24 r6 98640d73", 0x7a4f08ff},
        {"toolpill", 1, 0, "", "R 0,0,80,24 r12 ffffff12", 0xdcdde1ff},
        {"pill", 0, 0, "p", "R 0,0,80,24 r12 774e0aff", 0xffffffff},
        {"pill", 0, 0, "d", "R 0,0,80,24 r12 98640d66", 0xffffff66},
        {"mute", 0, 0, "o", "R 0,0,80,24 r6 ad520eff | T 40,16 f1 2 ffffffff M", 0},
        {"solo", 1, 0, "o", "R 0,0,80,24 r6 e3a93cff | T 40,16 f1 2 1c1d21ff S", 0},
        {"mute", 0, 0, "", "R 0,0,80,24 r6 0000000f | T 40,16 f1 2 62656eff M", 0},
        {"toggle", 0, 0, "", "R 0,0,80,24 r6 0000000f | T 40,15 f1 2 232428ff Loop", 0x98640dff},
        {"toggle", 0, 0, "o", "R 0,0,80,24 r6 98640d1f | O 0,0,80,24 r6 98640d73 | T 40,15 f1 2 7a4f08ff Loop",
         0x7a4f08ff},
    };
    for (const auto& c : cases) {
        TestPainter t(c.appearance, c.sizeClass);
        const WidgetState s = stateOf(c.state);
        const std::string what = c.what;
        Colour got = 0;
        if (what == "chip") got = t.p.chip(0, 0, 80, 24, "Bass", s, -1);
        if (what == "tool") got = t.p.toolButton(0, 0, 80, 24, s, false);
        if (what == "toolpill") got = t.p.toolButton(0, 0, 80, 24, s, true);
        if (what == "pill") got = t.p.pillButton(0, 0, 80, 24, s);
        if (what == "mute") t.p.muteSoloButton(0, 0, 80, 24, false, s);
        if (what == "solo") t.p.muteSoloButton(0, 0, 80, 24, true, s);
        if (what == "toggle") got = t.p.toggleButton(0, 0, 80, 24, 0, "Loop", s);
        EXPECT_EQ(t.take(), c.want) << c.what << " " << c.state;
        if (c.returned) {
            EXPECT_EQ(got, c.returned) << c.what << " " << c.state;
        }
    }
}

TEST(Painter, DotChipsAndGlyphs) {
    TestPainter t(0, 0);
    t.p.plainDotChip(0, 0, 80, 24, 0xe5484dff, "Lead");
    const std::string plain = t.take();
    EXPECT_EQ(plain, "R 0,0,80,24 r12 0000000f | R 10,8.5,17,15.5 r3.5 e5484dff | T 23,16 f0 0 232428ff Lead");
    t.p.dotChip(0, 0, 80, 24, 0xe5484dff, "Lead", WidgetState{});
    EXPECT_EQ(t.take(), plain);
    t.p.dotChip(0, 0, 80, 24, 0xe5484dff, "Lead", stateOf("od"));
    EXPECT_EQ(t.take(),
              "R 0,0,80,24 r12 98640d0c | O 0,0,80,24 r12 98640d2e | R 10,8.5,17,15.5 r3.5 e5484d66 | T 23,16 f1 0 "
              "7a4f0866 Lead");
    t.p.chip(0, 0, 80, 24, "Bass", WidgetState{}, 12);
    EXPECT_EQ(t.take(), "R 0,0,80,24 r12 0000000f | T 12,16 f0 0 232428ff Bass");
    t.p.chevron(50, 10, 0x123456ff, 4);
    EXPECT_EQ(t.take(), "L 46,8.2,50,12.2 w1.2 123456ff | L 50,12.2,54,8.2 w1.2 123456ff");
    t.list.lockGlyph(50, 50, 10, 0xff);
    EXPECT_EQ(t.take(),
              "R 45,48.88,55,57 r1.8 000000ff | L 47,48.88,47,43.8 w1.6 000000ff | L 53,48.88,53,43.8 w1.6 000000ff "
              "| L 47,43,53,43 w1.6 000000ff");
    t.list.lockBadge(t.palette, 100, 0, 0x5c6270ff);
    EXPECT_EQ(t.take(),
              "R 87,-1,101,13 r7 5c6270ff | R 88,0,100,12 r6 98640d1f | R 91,5.328,97,10.2 r1.08 7a4f08ff | L "
              "92.2,5.328,92.2,2.4 w1.2 7a4f08ff | L 95.8,5.328,95.8,2.4 w1.2 7a4f08ff | L 92.2,1.8,95.8,1.8 w1.2 "
              "7a4f08ff");
}

TEST(Painter, MeasuresAndMetrics) {
    TestPainter t(0, 0);
    EXPECT_EQ(t.p.textWidth(1, "Loop"), 26);
    EXPECT_EQ(t.p.textWidth(1, "\xC3\xA9"), 13);
    EXPECT_EQ(t.p.textWidth(1, ""), 0);
    EXPECT_EQ(t.p.textWidth(1, nullptr), 0);
    EXPECT_EQ(t.p.buttonWidth(0, ""), 24);
    EXPECT_EQ(t.p.buttonWidth(2, ""), 8);
    EXPECT_EQ(t.p.chipWidth(nullptr, 5), 25);
    TextMeasure fixed = {nullptr, [](void*, uint32_t font, const char*, uint32_t length) { return float(font * 100 + length); }};
    TestPainter m(0, 0, fixed);
    EXPECT_EQ(m.p.textWidth(1, "Loop"), 104);
    EXPECT_EQ(m.p.buttonWidth(1, "Loop"), 128);
    struct Row {
        uint8_t sizeClass;
        float row, radius, button, tall, sw;
    } rows[] = {{0, 24, 6, 28, 32, 19}, {1, 44, 10, 36, 44, 26}, {2, 24, 6, 28, 32, 19}, {255, 24, 6, 28, 32, 19}};
    for (const Row& r : rows) {
        EXPECT_EQ(rowHeight(r.sizeClass), r.row);
        EXPECT_EQ(controlRadius(r.sizeClass), r.radius);
        EXPECT_EQ(buttonHeight(r.sizeClass), r.button);
        EXPECT_EQ(tallControlHeight(r.sizeClass), r.tall);
        EXPECT_EQ(switchHeight(r.sizeClass), r.sw);
    }
}

}  // namespace
}  // namespace kv
