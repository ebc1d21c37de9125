#include <gtest/gtest.h>

#include "core/net/Permissions.h"
#include "core/ui/tray/Brush.h"
#include "core/ui/tray/TrayTesting.h"

namespace kv {
namespace {

TEST(BrushBar, FullLabelsCentredOverTheTimeline) {
    TraySong s;
    KVView::resize(&s.view, 1200, 800);
    KVView::setBrush(&s.view, kBrushVelocity);
    BrushPaletteItem items[kBrushItemCount];
    float total;
    ASSERT_EQ(KVView::layoutBrushBar(&s.view, items, &total), kBrushItemCount);
    // Lenses 72 + 58 × 3, actions 51 + 51 + 58, size 82, strength 96, Done 44, four gaps of 10.
    EXPECT_FLOAT_EQ(total, 668);
    EXPECT_STREQ(items[0].label, "Velocity");
    EXPECT_FLOAT_EQ(items[4].x0, 256);  // Raise after the lenses and a gap
    EXPECT_FLOAT_EQ(items[13].x0, 624);
    float r[4];
    KVView::brushBarRect(&s.view, r);
    // Centre (40 + 1200) / 2 = 620.
    EXPECT_FLOAT_EQ(r[0], 280);
    EXPECT_FLOAT_EQ(r[2], 960);
    EXPECT_FLOAT_EQ(r[1], 758);
    EXPECT_FLOAT_EQ(r[3], 788);
}

TEST(BrushBar, ShortLabelsWhenTheFullOnesDoNotFit) {
    TraySong s;
    KVView::resize(&s.view, 600, 800);
    KVView::setBrush(&s.view, kBrushVelocity);
    BrushPaletteItem items[kBrushItemCount];
    float total;
    KVView::layoutBrushBar(&s.view, items, &total);
    const char* want[] = {"Vel", "Time", "Len", "Tune", "+", "\xE2\x88\x92", "\xE2\x89\x88"};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_STREQ(items[i].label, want[i]) << i;
    EXPECT_FLOAT_EQ(total, 493);  // one-character actions are 23 wide
}

TEST(BrushBar, PressesAndWhereABrushPaints) {
    TraySong s;
    KVView::resize(&s.view, 1200, 800);
    KVView::setBrush(&s.view, kBrushVelocity);
    // Done sits at 624 to 668 in the bar, which starts at 280 + 6.
    InputEvent e = pointerEvent(kInputPress, 286 + 640, 770, kPointerMouse);
    struct Case {
        float x, y;
        bool paints;
    } cases[] = {
        {39, 300, false},   // left of the timeline
        {40, 300, true},    // at its left edge
        {500, 45, false},   // in the ruler
        {500, 46, true},    // just under it
        {500, 770, false},  // on the bar
        {200, 770, true},   // beside it
        {500, 801, false},  // below the view
    };
    for (const Case& c : cases) EXPECT_EQ(KVView::brushCanPaintAt(&s.view, c.x, c.y), c.paints) << c.x << "," << c.y;
    EXPECT_TRUE(KVView::pressBrushBar(&s.view, &e));
    EXPECT_EQ(s.view.brushKind, 0);
    // No bar on a touched tablet: the brush lives in the tray there.
    s.touchTablet(1200, 800);
    KVView::setBrush(&s.view, kBrushVelocity);
    float r[4];
    KVView::brushBarRect(&s.view, r);
    EXPECT_EQ(r[0], -1);
    EXPECT_FALSE(KVView::pressBrushBar(&s.view, &e));
}

TEST(BrushBar, BrushCommandsByPane) {
    struct Case {
        uint8_t pane;
        uint32_t action;
        uint8_t brushBefore;
        bool done;
        uint8_t brushAfter;
        float size;
    } cases[] = {
        {kPaneTracks, 26, 0, true, kBrushVelocity, 32}, {kPaneTracks, 26, kBrushTiming, true, 0, 32},
        {kPaneScore, 26, 0, false, 0, 32},              {kPaneArrangement, 26, 0, false, 0, 32},
        {kPaneTracks, 27, kBrushVelocity, true, kBrushVelocity, 25.6f},
        {kPaneTracks, 28, kBrushVelocity, true, kBrushVelocity, 40},
        {kPaneTracks, 28, 0, false, 0, 32},             {kPaneMixer, 27, kBrushVelocity, false, kBrushVelocity, 32},
    };
    for (const Case& c : cases) {
        TraySong s;
        KVView::setBrush(&s.view, c.brushBefore);
        s.view.paneKind = c.pane;
        EXPECT_EQ(KVView::perform(&s.view, c.action, 0), c.done) << int(c.pane) << " " << c.action;
        EXPECT_EQ(s.view.brushKind, c.brushAfter) << int(c.pane) << " " << c.action;
        EXPECT_FLOAT_EQ(s.view.brushSize, c.size) << int(c.pane) << " " << c.action;
    }
}

TEST(BrushBar, AStrokeOnASongThatMayNotBeEditedChangesNothing) {
    TraySong s;
    KVView::resize(&s.view, 1200, 800);
    s.view.scrollTick = 0;
    const uint64_t n = putFrettedNote(&s.doc.d, s.clip, 480, 1, 1, 90);
    Permissions readOnly = {};
    s.editor.history.validatorA = &readOnly;
    KVView::setBrush(&s.view, kBrushVelocity);
    const uint64_t before = s.doc.d.contentHash();
    InputEvent e = pointerEvent(kInputPress, 88, 85, kPointerMouse);
    EXPECT_TRUE(KVView::beginBrushStroke(&s.view, &e));  // consumed
    EXPECT_EQ(s.view.dragState, 0);
    EXPECT_EQ(s.doc.d.contentHash(), before);
    EXPECT_EQ(s.editor.history.undoStack.count, 0u);
    (void)n;
}

}  // namespace
}  // namespace kv
