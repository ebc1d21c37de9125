#include <gtest/gtest.h>

#include "core/ui/frame/FrameTesting.h"
#include "core/ui/tray/TrayTesting.h"

namespace kv {
namespace {

// A phone Editor with the tuner and the keypad in the tray, the keypad in front:
// collapsed 320 high (tray 524 to 844), expanded 590.8.
struct PhoneTray : TraySong {
    TrayLayout l;
    PhoneTray() {
        phone(390, 844);
        view.keypadOpen = 1;
        view.tunerShown = 1;
        view.trayFront = kToolKeypad;
        KVView::updateTray(&view);
        EXPECT_TRUE(KVView::layoutTray(&view, &l, 0, 0));
    }
    bool send(uint8_t type, float x, float y) {
        InputEvent e = pointerEvent(type, x, y);
        const bool used = KVView::trayInput(&view, &e);
        KVView::layoutTray(&view, &l, 0, 0);
        return used;
    }
    float tabX(uint32_t tool) const {
        for (uint32_t i = 0; i < l.tabCount; ++i)
            if (l.tabTools[i] == tool) return (l.tabRects[i].x0 + l.tabRects[i].x1) / 2;
        return -1;
    }
    // In the header, right of the tabs and left of the write chip: the handle.
    float handleX() const { return (l.tabRects[l.tabCount - 1].x1 + l.writeChipRect.x0 - 4) / 2; }
};

TEST(TrayInput, TabTaps) {
    PhoneTray t;
    ASSERT_EQ(t.l.tabCount, 2);
    float y = (t.l.tabsRect.y0 + t.l.tabsRect.y1) / 2;
    // The front tab toggles between the two heights.
    EXPECT_TRUE(t.send(kInputPress, t.tabX(kToolKeypad), y));
    EXPECT_TRUE(t.send(kInputRelease, t.tabX(kToolKeypad), y));
    EXPECT_EQ(t.view.trayExpanded, kTrayExpandedAll);
    EXPECT_NEAR(t.l.trayRect.y0, 844 - 590.8, 1e-3);
    y = (t.l.tabsRect.y0 + t.l.tabsRect.y1) / 2;
    // Another tab switches the front tool and keeps the expansion.
    t.send(kInputPress, t.tabX(kToolTuner), y);
    t.send(kInputRelease, t.tabX(kToolTuner), y);
    EXPECT_EQ(t.view.trayFront, kToolTuner);
    EXPECT_EQ(t.view.trayPreviousFront, kToolKeypad);
    EXPECT_EQ(t.view.trayExpanded, kTrayExpandedAll);
    t.send(kInputPress, t.tabX(kToolTuner), y);
    t.send(kInputRelease, t.tabX(kToolTuner), y);
    EXPECT_EQ(t.view.trayExpanded, 0u);
}

TEST(TrayInput, HandleDragsSnapOrClose) {
    struct Case {
        float dy;
        bool closes;
        bool expanded;
    } cases[] = {
        {60, true, false},      // 260 is below 320 − 48
        {40, false, false},     // 280: nearer the collapsed height
        {-200, false, true},    // 520: nearer 590.8
        {-130, false, false},   // 450: still nearer 320
        {-140, false, true},    // 460: nearer 590.8
    };
    for (const Case& c : cases) {
        PhoneTray t;
        const float x = t.handleX(), y = t.l.headerRect.y0 + 20;
        EXPECT_TRUE(t.send(kInputPress, x, y));
        EXPECT_EQ(t.view.trayPress, 1);
        EXPECT_TRUE(t.send(kInputDrag, x, y + c.dy));
        EXPECT_TRUE(t.send(kInputRelease, x, y + c.dy));
        EXPECT_EQ(t.view.keypadOpen == 0, c.closes) << c.dy;
        EXPECT_EQ(t.view.trayExpanded != 0, c.expanded) << c.dy;
        EXPECT_EQ(t.view.trayPress, 0);
    }
}

TEST(TrayInput, DragFollowsTheFingerWhileItMoves) {
    PhoneTray t;
    const float x = t.handleX(), y = t.l.headerRect.y0 + 20;
    t.send(kInputPress, x, y);
    t.send(kInputDrag, x, y - 100);
    // The layout follows the dragged height: 420 tall.
    EXPECT_FLOAT_EQ(t.l.trayRect.y0, 844 - 420);
}

TEST(TrayInput, ATabPressThatMovesBecomesAHandleDrag) {
    PhoneTray t;
    const float y = (t.l.tabsRect.y0 + t.l.tabsRect.y1) / 2;
    t.send(kInputPress, t.tabX(kToolTuner), y);
    EXPECT_EQ(t.view.trayPress, 3);
    t.send(kInputDrag, t.tabX(kToolTuner), y + 5);
    EXPECT_EQ(t.view.trayPress, 3);
    t.send(kInputDrag, t.tabX(kToolTuner), y - 150);
    EXPECT_EQ(t.view.trayPress, 1);
    t.send(kInputRelease, t.tabX(kToolTuner), y - 150);
    EXPECT_EQ(t.view.trayFront, kToolKeypad);  // no tab switch
    EXPECT_EQ(t.view.trayExpanded, kTrayExpandedAll);
}

TEST(TrayInput, LongPressOpensTheMenuOfTheTabOrTheTray) {
    PhoneTray t;
    const float y = (t.l.tabsRect.y0 + t.l.tabsRect.y1) / 2;
    t.send(kInputPress, t.tabX(kToolTuner), y);
    EXPECT_TRUE(t.send(kInputLongPress, t.tabX(kToolTuner), y));
    EXPECT_EQ(t.view.trayMenuTool, kToolTuner);
    ASSERT_GE(t.view.menuListCount, 1u);
    EXPECT_EQ(t.view.menuList[0].commandId, 29343);  // Keep Tuner in the Tray
    EXPECT_EQ(t.view.trayPress, 0);
    t.send(kInputPress, t.handleX(), t.l.headerRect.y0 + 20);
    t.send(kInputLongPress, t.handleX(), t.l.headerRect.y0 + 20);
    EXPECT_EQ(t.view.menuList[0].commandId, 0);  // the Tools heading
    // The ⋯ button opens the tray's menu at once.
    t.view.menuListCount = 0;
    EXPECT_TRUE(t.send(kInputPress, t.l.moreRect.x0 + 10, t.l.moreRect.y0 + 10));
    EXPECT_GE(t.view.menuListCount, 1u);
}

TEST(TrayInput, ScrollsAndPressesOutside) {
    PhoneTray t;
    InputEvent e = pointerEvent(kInputScroll, 100, 700);
    e.dy = -40;
    EXPECT_TRUE(KVView::trayInput(&t.view, &e));  // content fits: consumed, nothing moves
    EXPECT_EQ(t.view.trayScroll, 0);
    e.y = 100;
    EXPECT_FALSE(KVView::trayInput(&t.view, &e));
    EXPECT_FALSE(t.send(kInputPress, 100, 100));
    // While Transpose is in front, a press outside closes its card.
    t.view.transposeCardOpen = 1;
    KVView::openTrayTool(&t.view, kToolTranspose);
    EXPECT_TRUE(t.send(kInputPress, 100, 100));
    EXPECT_EQ(t.view.transposeCardOpen, 0);
}

TEST(TrayDraw, HeaderHandleAndFrontTab) {
    PhoneTray t;
    DrawList list;
    list.init(nullptr);
    KVView::drawTray(&t.view, &list, &t.l);
    ASSERT_GE(list.count, 6u);
    // The tray's body reaches 16 below its rectangle, radius 16.
    EXPECT_FLOAT_EQ(list.commands[0].y0, 524);
    EXPECT_FLOAT_EQ(list.commands[0].y1, 860);
    EXPECT_FLOAT_EQ(list.commands[0].size, 16);
    EXPECT_EQ(list.commands[1].flags & kDrawOutline, kDrawOutline);
    // The grab handle: 40 × 5 centred, 5 below the header's top.
    bool handle = false;
    for (uint32_t i = 0; i < list.count; ++i) {
        const DrawCommand& c = list.commands[i];
        if (c.kind == kDrawRect && c.x0 == 175 && c.x1 == 215 && c.y0 == 529 && c.y1 == 534 && c.size == 2.5f)
            handle = true;
    }
    EXPECT_TRUE(handle);
    // The last command: the line under the header of a tray with a front tool.
    const DrawCommand& last = list.commands[list.count - 1];
    EXPECT_EQ(last.kind, kDrawLine);
    EXPECT_FLOAT_EQ(last.y0, 574);
    list.free();
}

TEST(TrayFrames, FramesWithTheTrayOpenAllocateNothing) {
    AllocationCounter counting;
    TraySong s(&counting.a);
    BusySong busy;
    makeBusySong(&s.doc.d, 40, &busy);
    s.phone(390, 844);
    s.view.keypadOpen = 1;
    s.view.tunerShown = 1;
    s.view.askAvailable = 1;
    const uint64_t n = busy.placements[0][0] ? putFrettedNote(&s.doc.d, busy.clips[0][0], 120, 1, 2) : 0;
    s.select(&n, 1);
    KVView::trayMenu(&s.view, 200, 400, 0, 0);
    s.song.playing = 1;
    double now = 1;
    const ViewFrame* f = nullptr;
    for (int i = 0; i < 3; ++i) f = drawFrame(&s.view, now += 0.01);
    bool trayLayer = false;
    for (uint32_t i = 0; i < f->layerCount; ++i) trayLayer = trayLayer || (f->layers[i].layerId == kLayerTray);
    EXPECT_TRUE(trayLayer);
    const uint64_t before = counting.allocs;
    for (int i = 0; i < 30; ++i) {
        s.view.scrollTarget += 7;
        if (i == 10) KVView::trayMenu(&s.view, 200, 400, kToolKeypad, 0);
        if (i == 20) KVView::setTrayOpen(&s.view, kToolKeypad, true);
        drawFrame(&s.view, now += 0.01);
    }
    EXPECT_EQ(counting.allocs, before);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Random taps, drags, scrolls and menu commands on a busy phone tray: the
// front tool always has a tab, the scroll stays within the content and the
// expansion is all or nothing.
TEST(TrayInput, RandomGesturesKeepTheTrayWhole) {
    uint32_t seed = 0x2545F491u;
    auto next = [&seed](uint32_t n) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed % n;
    };
    for (uint32_t round = 0; round < 20; ++round) {
        PhoneTray t;
        t.view.askAvailable = 1;
        t.view.transposeCardOpen = 1;
        if (round % 2) KVView::resize(&t.view, 844, 390);  // landscape: a side column
        const uint64_t a = putFrettedNote(&t.doc.d, t.clip, 0, 1, 1);
        Bend b = {};
        b.preset(1);
        t.editor.setBend(a, &b);
        for (uint32_t step = 0; step < 300; ++step) {
            const uint32_t what = next(12);
            if (what < 8) {
                const uint8_t types[] = {kInputPress, kInputDrag, kInputRelease, kInputScroll,
                                         kInputSecondaryPress, kInputLongPress, kInputHover, kInputDrag};
                InputEvent e = pointerEvent(types[what], float(next(900)), float(next(900)));
                e.dy = float(next(200)) - 100;
                KVView::trayInput(&t.view, &e);
            } else if (what == 8) {
                KVView::trayMenuCommand(&t.view, 29300 + next(200), 0, 0);
            } else if (what == 9) {
                t.select(&a, next(2));
            } else {
                KVView::updateTray(&t.view);
            }
            ASSERT_LE(t.view.menuListCount, kViewMenuCapacity);
            ASSERT_TRUE(t.view.trayExpanded == 0 || t.view.trayExpanded == kTrayExpandedAll);
            TrayLayout l;
            if (!KVView::layoutTray(&t.view, &l, 0, 0)) continue;
            ASSERT_LE(l.tabCount, 16);
            if (l.frontTool) {
                bool tab = false;
                for (uint32_t i = 0; i < l.tabCount; ++i) tab = tab || l.tabTools[i] == l.frontTool;
                ASSERT_TRUE(tab) << round << " " << step;
            }
            ASSERT_GE(l.panelRect.y1, l.panelRect.y0);
            ASSERT_LE(l.contentRect.y0, l.panelRect.y0 + 1e-3f);
            if (t.view.trayPress == 0) {
                ASSERT_GE(t.view.trayScroll, 0);
            }
        }
    }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(TrayDraw, ThumbNeverShorterThan28AndThePlayTriangle) {
    PhoneTray t;
    TrayLayout l = t.l;
    l.frontTool = 0;  // the panel itself is not under test
    l.scrollable = 1;
    l.contentHeight = 100000;
    l.contentRect.y0 = l.panelRect.y0;
    l.hasPlayButton = 1;
    l.playRect = {100, 534, 136, 570};
    DrawList list;
    list.init(nullptr);
    KVView::drawTray(&t.view, &list, &l);
    const Colour thumb = withAlpha(t.view.palette[kPalText], 96);
    bool sawThumb = false;
    uint32_t triangleLines = 0;
    for (uint32_t i = 0; i < list.count; ++i) {
        const DrawCommand& c = list.commands[i];
        if (c.kind == kDrawRect && c.colour == thumb) {
            sawThumb = true;
            EXPECT_FLOAT_EQ(c.y1 - c.y0, 28);
            EXPECT_FLOAT_EQ(c.y0, l.scrollBarRect.y0);  // scrolled to the top
        }
        if (c.kind == kDrawLine && c.size == 0.8f && c.colour == t.view.palette[53]) ++triangleLines;
    }
    EXPECT_TRUE(sawThumb);
    EXPECT_EQ(triangleLines, 25u);  // t = 0, 0.5 … 12
    list.free();
}

}  // namespace
}  // namespace kv
