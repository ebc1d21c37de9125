#include <gtest/gtest.h>

#include <cstring>

#include "core/ui/tray/Brush.h"
#include "core/ui/tray/TrayTesting.h"

namespace kv {
namespace {

// A desktop Editor scrolled to tick 0: the timeline starts at x = 40, the
// first track row spans y 48 to 108.
struct BrushSong : TraySong {
    BrushSong() {
        KVView::resize(&view, 1200, 800);
        view.scrollTick = view.scrollTarget = 0;
    }
    static float xOf(int64_t tick) { return 40 + float(tick) * 0.1f; }
    // Notes stand in their row by pitch: 40 points from pitch 0 to 127, 4 above the row's bottom.
    float yOf(uint64_t n) { return 104 - 40 * float(doc.d.entities.component<NoteCore>(n).pitch) / 127.0f; }
    uint8_t velocity(uint64_t n) { return doc.d.entities.component<NoteCore>(n).velocity; }
    int64_t start(uint64_t n) { return doc.d.entities.component<NoteCore>(n).start; }
    void stroke(float x, float y, uint8_t modifiers = 0) {
        InputEvent e = pointerEvent(kInputPress, x, y, kPointerMouse);
        e.modifiers = modifiers;
        ASSERT_TRUE(KVView::beginBrushStroke(&view, &e));
        KVView::endBrushStroke(&view);
    }
};

TEST(Brush, TakingUpAndPuttingDownKeepsTheColouringFromBefore) {
    TraySong s;
    s.view.colourNotes = 5;
    KVView::setBrush(&s.view, kBrushVelocity);
    EXPECT_EQ(s.view.colourNotes, 1);
    KVView::setBrush(&s.view, kBrushLength);
    EXPECT_EQ(s.view.colourNotes, 3);
    EXPECT_EQ(s.view.brushLast, 3);
    KVView::setBrush(&s.view, 0);
    EXPECT_EQ(s.view.colourNotes, 5);
    KVView::setBrush(&s.view, 7);
    EXPECT_EQ(s.view.brushKind, 0);
}

TEST(Brush, SizeAndStrengthSteps) {
    struct Case {
        uint8_t item;
        float size, strength;
        float wantSize, wantStrength;
    } cases[] = {
        {kBrushItemStrengthSmaller, 32, 0.6f, 32, 0.5f}, {kBrushItemStrengthSmaller, 32, 0.1f, 32, 0.1f},
        {kBrushItemStrengthLarger, 32, 1.0f, 32, 1.0f},  {kBrushItemStrengthLarger, 32, 0.3f, 32, 0.4f},
        {kBrushItemSizeSmaller, 10, 0.6f, 8, 0.6f},      {kBrushItemSizeSmaller, 8, 0.6f, 8, 0.6f},
        {kBrushItemSizeLarger, 150, 0.6f, 160, 0.6f},    {kBrushItemSizeLarger, 32, 0.6f, 40, 0.6f},
    };
    for (const Case& c : cases) {
        TraySong s;
        s.view.brushSize = c.size;
        s.view.brushStrength = c.strength;
        KVView::applyBrushItem(&s.view, c.item, 0);
        EXPECT_FLOAT_EQ(s.view.brushSize, c.wantSize) << int(c.item);
        EXPECT_FLOAT_EQ(s.view.brushStrength, c.wantStrength) << int(c.item);
    }
}

TEST(Brush, TheEKeyTogglesOrHoldsForAStroke) {
    BrushSong s;
    InputEvent down = {}, up = {};
    down.type = kInputKeyDown;
    up.type = kInputKeyUp;
    down.key = up.key = 'e';
    // A tap takes up the last brush (Velocity at first) and leaves it up.
    EXPECT_TRUE(KVView::brushKey(&s.view, &down));
    EXPECT_EQ(s.view.brushKind, kBrushVelocity);
    EXPECT_TRUE(KVView::brushKey(&s.view, &up));
    EXPECT_EQ(s.view.brushKind, kBrushVelocity);
    // A second tap puts it down.
    KVView::brushKey(&s.view, &down);
    KVView::brushKey(&s.view, &up);
    EXPECT_EQ(s.view.brushKind, 0);
    // Held for a stroke: up only while held.
    KVView::brushKey(&s.view, &down);
    const uint64_t n = putFrettedNote(&s.doc.d, s.clip, 480, 1, 1);
    s.stroke(BrushSong::xOf(480), s.yOf(n));
    KVView::brushKey(&s.view, &up);
    EXPECT_EQ(s.view.brushKind, 0);
    // In the Score the keys are not the brush's.
    s.view.paneKind = kPaneScore;
    EXPECT_FALSE(KVView::brushKey(&s.view, &down));
}

TEST(Brush, AStrokeIsOneUndoStepAndUndoRestoresTheSong) {
    BrushSong s;
    const uint64_t a = putFrettedNote(&s.doc.d, s.clip, 480, 1, 1, 90);
    const uint64_t far = putFrettedNote(&s.doc.d, s.clip, 960, 1, 1, 90);  // 48 points away
    const uint64_t before = s.doc.d.contentHash();
    const uint32_t steps = s.editor.history.undoStack.count;
    KVView::setBrush(&s.view, kBrushVelocity);
    s.stroke(BrushSong::xOf(480), s.yOf(a));
    // 0.6 strength × 0.75 (a mouse) × weight 1 × 4% of 127 = 2.286.
    EXPECT_EQ(s.velocity(a), 92);
    EXPECT_EQ(s.velocity(far), 90);
    EXPECT_EQ(s.editor.history.undoStack.count, steps + 1);
    EXPECT_STREQ(s.editor.history.undoName(), "Velocity Brush");
    EXPECT_TRUE(s.editor.history.undo(&s.doc.d));
    EXPECT_EQ(s.doc.d.contentHash(), before);
}

TEST(Brush, ApplicationsByActionAndPressure) {
    struct Case {
        uint8_t action;
        uint8_t modifiers;
        float pressure;
        float dx;
        uint8_t want;
    } cases[] = {
        {kBrushRaise, 0, 0, 0, 92},          // + 2.286
        {kBrushRaise, 0, 0, 16, 92},         // weight 0.75: + 1.71
        {kBrushLower, 0, 0, 0, 88},          // − 2.286
        {kBrushRaise, kModAlt, 0, 0, 88},    // Alt swaps raise and lower
        {kBrushRaise, 0, 1.0f, 0, 94},       // a full pen: × 1.25: + 3.81
        {kBrushSoften, 0, 0, 0, 90},         // alone, a note is its own mean
    };
    for (const Case& c : cases) {
        BrushSong s;
        const uint64_t a = putFrettedNote(&s.doc.d, s.clip, 480, 1, 1, 90);
        KVView::setBrush(&s.view, kBrushVelocity);
        s.view.brushAction = c.action;
        s.editor.history.begin("test");
        KVView::applyBrush(&s.view, BrushSong::xOf(480) + c.dx, s.yOf(a), c.pressure, (c.modifiers & kModAlt) != 0);
        s.editor.history.end();
        s.view.brushStroke.count = 0;
        EXPECT_EQ(s.velocity(a), c.want) << int(c.action) << " " << c.pressure << " " << c.dx;
    }
}

TEST(Brush, SoftenPullsVelocitiesTowardsTheirMean) {
    BrushSong s;
    const uint64_t a = putFrettedNote(&s.doc.d, s.clip, 480, 1, 1, 60);
    const uint64_t b = putFrettedNote(&s.doc.d, s.clip, 480, 2, 5, 100);
    ASSERT_FLOAT_EQ(s.yOf(a), s.yOf(b));  // the same pitch on two strings
    KVView::setBrush(&s.view, kBrushVelocity);
    s.view.brushAction = kBrushSoften;
    s.stroke(BrushSong::xOf(480), s.yOf(a));
    // Mean 80: 0.45 × 0.3 × ±20 = ±2.7.
    EXPECT_EQ(s.velocity(a), 63);
    EXPECT_EQ(s.velocity(b), 97);
}

TEST(Brush, DragAppliesEveryThirdOfTheSize) {
    BrushSong s;
    const uint64_t a = putFrettedNote(&s.doc.d, s.clip, 480, 1, 1, 90);
    KVView::setBrush(&s.view, kBrushVelocity);
    const float x = BrushSong::xOf(480);
    InputEvent press = pointerEvent(kInputPress, x, s.yOf(a), kPointerMouse);
    ASSERT_TRUE(KVView::beginBrushStroke(&s.view, &press));
    InputEvent drag = pointerEvent(kInputDrag, x + 20, s.yOf(a), kPointerMouse);
    KVView::dragBrushStroke(&s.view, &drag);
    // One step of 10.56: weight 1 − 10.56² / 32² = 0.891; 2.286 + 2.037.
    EXPECT_FLOAT_EQ(s.view.brushLastX, x + 10.56f);
    EXPECT_EQ(s.velocity(a), 94);
    KVView::endBrushStroke(&s.view);
    ASSERT_EQ(s.editor.history.undoStack.count, 1u);
}

TEST(Brush, RepeatedPassesStopAtTheLimit) {
    BrushSong s;
    const uint64_t a = putFrettedNote(&s.doc.d, s.clip, 480, 1, 1, 90);
    KVView::setBrush(&s.view, kBrushVelocity);
    s.editor.history.begin("test");
    for (int i = 0; i < 40; ++i) KVView::applyBrush(&s.view, BrushSong::xOf(480), s.yOf(a), 1, false);
    s.editor.history.end();
    EXPECT_EQ(s.velocity(a), 127);
    EXPECT_NEAR(s.view.brushStroke.data[0].change, 37, 1e-9);
}

TEST(Brush, PaletteGridGeometry) {
    TraySong s;
    s.phone(390, 844);
    BrushPaletteItem items[kBrushItemCount];
    ASSERT_EQ(KVView::layoutBrushGrid(&s.view, 6, 100, 378, items), kBrushItemCount);
    // Columns (378 − 12) / 4 = 91.5 wide; rows 40 high (compact) 4 apart.
    struct Want {
        uint8_t kind, value;
        float x0, y0, x1, y1;
        const char* label;
    } want[] = {
        {kBrushItemLens, 1, 6, 104, 97.5f, 144, "Velocity"},
        {kBrushItemLens, 4, 292.5f, 104, 384, 144, "Detune"},
        {kBrushItemAction, 0, 6, 148, 97.5f, 188, "Raise"},
        {kBrushItemAction, 2, 197, 148, 288.5f, 188, "Soften"},
        {kBrushItemDone, 0, 292.5f, 148, 384, 188, "Done"},
        // Halves 187 wide, quarters q = 44.75.
        {kBrushItemSizeSmaller, 0, 6, 192, 50.75f, 232, nullptr},
        {kBrushItemSize, 0, 54.75f, 192, 144.25f, 232, nullptr},
        {kBrushItemSizeLarger, 0, 148.25f, 192, 193, 232, nullptr},
        {kBrushItemStrengthSmaller, 0, 197, 192, 241.75f, 232, nullptr},
        {kBrushItemStrengthLarger, 0, 339.25f, 192, 384, 232, nullptr},
    };
    for (const Want& w : want) {
        const BrushPaletteItem* it = nullptr;
        for (const BrushPaletteItem& i : items)
            if (i.kind == w.kind && i.value == w.value) it = &i;
        ASSERT_NE(it, nullptr) << int(w.kind);
        EXPECT_FLOAT_EQ(it->x0, w.x0) << int(w.kind);
        EXPECT_FLOAT_EQ(it->y0, w.y0) << int(w.kind);
        EXPECT_FLOAT_EQ(it->x1, w.x1) << int(w.kind);
        EXPECT_FLOAT_EQ(it->y1, w.y1) << int(w.kind);
        if (w.label) {
            EXPECT_STREQ(it->label, w.label);
        }
    }
    // Narrow columns take the short labels.
    KVView::layoutBrushGrid(&s.view, 0, 0, 240, items);
    EXPECT_STREQ(items[0].label, "Vel");
    EXPECT_STREQ(items[4].label, "+");
}

TEST(Brush, BrushToolInTheTray) {
    TraySong s;
    s.phone(390, 844);
    KVView::openTrayTool(&s.view, kToolBrush);
    EXPECT_EQ(s.view.brushKind, kBrushVelocity);
    TrayLayout l;
    ASSERT_TRUE(KVView::layoutTray(&s.view, &l, 0, 0));
    EXPECT_EQ(l.frontTool, kToolBrush);
    EXPECT_FLOAT_EQ(l.contentRect.y1 - l.contentRect.y0, 136);
    // A press on the second lens picks the Timing brush; Done puts it down.
    BrushPaletteItem items[kBrushItemCount];
    KVView::layoutBrushGrid(&s.view, l.contentRect.x0, l.contentRect.y0, l.contentRect.x1 - l.contentRect.x0, items);
    InputEvent e = pointerEvent(kInputPress, (items[1].x0 + items[1].x1) / 2, (items[1].y0 + items[1].y1) / 2);
    EXPECT_TRUE(KVView::trayInput(&s.view, &e));
    EXPECT_EQ(s.view.brushKind, kBrushTiming);
    e.x = (items[7].x0 + items[7].x1) / 2;
    e.y = (items[7].y0 + items[7].y1) / 2;
    ASSERT_EQ(items[7].kind, kBrushItemDone);
    EXPECT_TRUE(KVView::trayInput(&s.view, &e));
    EXPECT_EQ(s.view.brushKind, 0);
    // Closing the tool puts the brush down; opening takes up the last one.
    KVView::openTrayTool(&s.view, kToolBrush);
    EXPECT_EQ(s.view.brushKind, kBrushTiming);
    trayCloseTool(&s.view, kToolBrush);
    EXPECT_EQ(s.view.brushKind, 0);
}

}  // namespace
}  // namespace kv
