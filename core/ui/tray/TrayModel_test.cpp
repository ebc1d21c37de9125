#include <gtest/gtest.h>

#include <vector>

#include "core/ui/frame/FrameTesting.h"
#include "core/ui/timeline/TimelineLayers.h"
#include "core/ui/tray/TrayTesting.h"

namespace kv {
namespace {

std::vector<uint32_t> tabsOf(KVView* v) {
    uint8_t tools[16];
    const uint32_t n = KVView::trayTools(v, tools, nullptr);
    return std::vector<uint32_t>(tools, tools + n);
}

uint64_t bentNote(TraySong& s, int64_t tick) {
    const uint64_t h = putFrettedNote(&s.doc.d, s.clip, tick, 2, 7);
    Bend b = {};
    b.preset(0);
    EXPECT_EQ(s.editor.setBend(h, &b), kEditDone);
    return h;
}

TEST(TrayPlace, CompactViewsAndWhereTheTrayApplies) {
    struct Case {
        uint8_t layoutClass;
        float w, h;
        uint8_t touch;
        bool compact, applies;
    } cases[] = {
        {kLayoutTablet, 500, 800, 0, true, true},   {kLayoutTablet, 600, 400, 0, false, false},
        {kLayoutTablet, 600, 359, 0, true, true},   {kLayoutPhone, 1000, 1000, 0, true, true},
        {kLayoutDesktop, 400, 300, 0, false, false}, {kLayoutDesktop, 1200, 800, 2, false, true},
    };
    for (const Case& c : cases) {
        TraySong s;
        s.view.layoutClass = c.layoutClass;
        s.view.touchMode = c.touch;
        KVView::resize(&s.view, c.w, c.h);
        EXPECT_EQ(KVView::isCompact(&s.view), c.compact) << c.w << "x" << c.h;
        EXPECT_EQ(KVView::trayApplies(&s.view), c.applies) << c.w << "x" << c.h;
    }
}

TEST(TrayPlace, DesktopWithoutTouchHasNoTrayAndPanelsDrawInPlace) {
    TraySong s;
    KVView::resize(&s.view, 1400, 900);
    s.view.keypadOpen = 1;
    TrayLayout l;
    EXPECT_FALSE(KVView::layoutTray(&s.view, &l, 0, 0));
    EXPECT_EQ(KVView::trayTop(&s.view), 900);
    for (uint32_t n = 1; n <= 16; ++n) EXPECT_TRUE(KVView::isTrayToolShown(&s.view, n)) << n;
}

TEST(TrayPlace, AutomaticDockingOfATouchTray) {
    PreferencesGuard prefs;
    struct Case {
        float w, h;
        uint8_t position, wasAtSide;
        bool side;
    } cases[] = {
        {1000, 700, 0, 0, true},    // 1000 ≥ 900 and ≥ 875
        {800, 1000, 0, 0, false},   // 640 is not below 400
        {800, 560, 0, 0, true},     // 200 < 224
        {800, 600, 0, 0, false},    // 240 is not below 240
        {800, 600, 0, 1, true},     // 240 < 264
        {1000, 700, 1, 0, false},   // Bottom
        {800, 1000, 2, 0, true},    // Side
        {600, 1000, 2, 0, false},   // narrower than 640: always the bottom
    };
    for (const Case& c : cases) {
        TraySong s;
        s.touchTablet(c.w, c.h);
        prefs.trayPosition(c.position);
        s.view.trayWasAtSide = c.wasAtSide;
        EXPECT_EQ(KVView::trayDockedAtSide(&s.view), c.side) << c.w << "x" << c.h << " " << int(c.position);
    }
}

TEST(TrayPlace, Widths) {
    PreferencesGuard prefs;
    prefs.trayPosition(0);
    struct Case {
        uint8_t layoutClass;
        float w, h;
        float width;
    } cases[] = {
        {kLayoutPhone, 700, 400, 315},  // compact landscape at the side: 0.45 × 700
        {kLayoutPhone, 900, 400, 340},  // 405 clamped
        {kLayoutPhone, 390, 844, 390},  // portrait: the whole width
        {kLayoutTablet, 1000, 700, 360}, // touch tray at the side
    };
    for (const Case& c : cases) {
        TraySong s;
        if (c.layoutClass == kLayoutTablet) s.touchTablet(c.w, c.h); else s.phone(c.w, c.h);
        EXPECT_FLOAT_EQ(KVView::trayWidth(&s.view), c.width) << c.w << "x" << c.h;
    }
}

TEST(TrayPlace, PhoneBottomTrayGeometryCollapsedAndExpanded) {
    TraySong s;
    s.phone(390, 844);
    s.view.keypadOpen = 1;
    float collapsed, expanded;
    KVView::trayPanelHeights(&s.view, &collapsed, &expanded);
    // Caps 320 and max(440, 0.7 × 844); room 844 − 56 − 50.
    EXPECT_FLOAT_EQ(collapsed, 320);
    EXPECT_NEAR(expanded, 590.8, 1e-3);
    TrayLayout l;
    ASSERT_TRUE(KVView::layoutTray(&s.view, &l, 0, 0));
    EXPECT_EQ(l.frontTool, kToolKeypad);
    EXPECT_EQ(l.frontOwnsControls, 1);
    EXPECT_EQ(l.atSide, 0);
    EXPECT_EQ(l.scrollable, 0);
    const TrayRect want[] = {
        {0, 524, 390, 844},   // tray: 270 of panel under the header
        {0, 524, 390, 574},   // header
        {0, 574, 390, 844},   // panel
        {6, 574, 384, 770},   // content: 196 tall
        {376, 578, 388, 840}, // scroll bar
        {346, 534, 382, 570}, // ⋯: 36 square, 8 in from the right, 10 below the top
    };
    const TrayRect got[] = {l.trayRect, l.headerRect, l.panelRect, l.contentRect, l.scrollBarRect, l.moreRect};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(got[i].x0, want[i].x0) << i;
        EXPECT_FLOAT_EQ(got[i].y0, want[i].y0) << i;
        EXPECT_FLOAT_EQ(got[i].x1, want[i].x1) << i;
        EXPECT_FLOAT_EQ(got[i].y1, want[i].y1) << i;
    }
    EXPECT_EQ(l.hasWriteChip, 1);
    EXPECT_FLOAT_EQ(KVView::trayTop(&s.view), 524);
    KVView::setTrayOpen(&s.view, kToolKeypad, true);
    ASSERT_TRUE(KVView::layoutTray(&s.view, &l, 0, 0));
    EXPECT_NEAR(l.panelRect.y0, 844 - 540.8, 1e-3);
    EXPECT_EQ(l.expanded, 1);
}

TEST(TrayPlace, WideBottomTouchTrayIsCentred) {
    PreferencesGuard prefs;
    prefs.trayPosition(1);
    TraySong s;
    s.touchTablet(1600, 1000);
    s.view.keypadOpen = 1;
    TrayLayout l;
    ASSERT_TRUE(KVView::layoutTray(&s.view, &l, 0, 0));
    // min(1600, max(800, 440)) wide; collapsed cap 360 leaves a 310 panel.
    EXPECT_FLOAT_EQ(l.trayRect.x0, 400);
    EXPECT_FLOAT_EQ(l.trayRect.x1, 1200);
    EXPECT_FLOAT_EQ(l.panelRect.y0, 690);
    EXPECT_FLOAT_EQ(l.headerRect.y0, 640);
    EXPECT_FLOAT_EQ(l.contentRect.x0, 406);
    EXPECT_FLOAT_EQ(l.contentRect.y1, 886);
}

TEST(TrayPlace, SideColumnOfACompactLandscapeView) {
    TraySong s;
    s.phone(700, 400);
    s.view.keypadOpen = 1;
    TrayLayout l;
    ASSERT_TRUE(KVView::layoutTray(&s.view, &l, 0, 0));
    EXPECT_EQ(l.atSide, 1);
    // 315 wide at the right; the panel from 50 to the bottom.
    EXPECT_FLOAT_EQ(l.trayRect.x0, 385);
    EXPECT_FLOAT_EQ(l.trayRect.x1, 700);
    EXPECT_FLOAT_EQ(l.headerRect.y0, 0);
    EXPECT_FLOAT_EQ(l.panelRect.y0, 50);
    EXPECT_FLOAT_EQ(l.panelRect.y1, 400);
    EXPECT_FLOAT_EQ(KVView::trayTop(&s.view), 400);
}

TEST(TrayPlace, ScrollingContentTallerThanItsPanel) {
    TraySong s;
    s.phone(390, 300);
    const uint64_t n = putFrettedNote(&s.doc.d, s.clip, 0, 1, 3);
    s.select(&n, 1);
    s.view.trayScroll = 100;
    TrayLayout l;
    ASSERT_TRUE(KVView::layoutTray(&s.view, &l, 0, 0));
    // The Note inspector: 240 of content in a 194 panel (room 300 − 56 − 50).
    EXPECT_EQ(l.frontTool, kToolNote);
    EXPECT_EQ(l.scrollable, 1);
    EXPECT_FLOAT_EQ(l.panelRect.y0, 106);
    EXPECT_FLOAT_EQ(l.contentRect.y0, 106 - 46);  // the scroll stops at 240 − 194
    EXPECT_FLOAT_EQ(l.contentRect.x1, 390 - 6 - 14);
}

TEST(TrayPlace, KeypadKeyHeights) {
    struct Case {
        uint32_t rows;
        float y, scale, height;
        bool fits;
    } cases[] = {
        {4, 100, 1, 44, true},  {4, 600, 1, 37, true}, {4, 650, 1, 36, false},
        {4, 700, 2, 18, false}, {0, 0, 1, 44, true},   {3, 500, 2, 44, true},
    };
    for (const Case& c : cases) {
        TraySong s;
        KVView::resize(&s.view, 1200, 800);
        s.view.pixelScale = c.scale;
        bool fits;
        EXPECT_FLOAT_EQ(KVView::keypadKeyHeight(&s.view, c.rows, c.y, &fits), c.height) << c.rows << " " << c.y;
        EXPECT_EQ(fits, c.fits) << c.rows << " " << c.y;
    }
}

TEST(TrayTools, FrontToolOrder) {
    struct Case {
        std::vector<uint32_t> called;
        uint8_t front, previous, want;
    } cases[] = {
        {{}, 0, 0, 0},          {{12, 14}, 0, 0, 12}, {{14, 15}, 0, 0, 15}, {{9, 16}, 0, 0, 16},
        {{3, 4}, 4, 0, 4},      {{3, 4}, 7, 4, 4},    {{3, 4}, 7, 8, 3},    {{8, 15, 16}, 0, 0, 8},
    };
    for (const Case& c : cases) {
        TraySong s;
        uint32_t mask = 0;
        for (uint32_t n : c.called) mask |= 1u << n;
        s.view.trayFront = c.front;
        s.view.trayPreviousFront = c.previous;
        EXPECT_EQ(KVView::pickFrontTool(&s.view, mask), c.want) << mask;
    }
}

TEST(TrayTools, PhoneEditorTabsFollowTheSelection) {
    TraySong s;
    s.phone(390, 844);
    s.view.askAvailable = 1;
    EXPECT_EQ(tabsOf(&s.view), (std::vector<uint32_t>{kToolKeypad, kToolAsk}));
    const uint64_t n = bentNote(s, 480);
    s.select(&n, 1);
    EXPECT_EQ(tabsOf(&s.view), (std::vector<uint32_t>{kToolKeypad, kToolBend, kToolNote, kToolAsk}));
    KVView::updateTray(&s.view);
    EXPECT_EQ(s.view.trayFront, kToolBend);
    // Opening the keypad brings it to the front: it comes before the selection tools.
    s.view.keypadOpen = 1;
    ++s.song.changeCounter;
    KVView::updateTray(&s.view);
    EXPECT_EQ(s.view.trayFront, kToolKeypad);
    EXPECT_EQ(s.view.trayPreviousFront, kToolBend);
}

TEST(TrayTools, AvailabilityByPane) {
    struct Case {
        uint8_t pane;
        uint8_t display;
        uint32_t tool;
        bool available;
    } cases[] = {
        {kPaneTracks, 0, kToolKeypad, true},     {kPaneArrangement, 0, kToolKeypad, false},
        {kPaneScore, 0, kToolKeypad, false},     {kPaneScore, 0, kToolNoteInput, true},
        {kPaneChart, 0, kToolChords, true},      {kPaneStage, 0, kToolInstrument, true},
        {kPaneArrangement, 0, kToolBend, true},  {kPaneScore, 0, kToolBend, false},
        {kPaneScore, 0, kToolNote, true},        {kPaneTracks, 0, kToolShortcuts, true},
        {kPaneTracks, 1, kToolTuner, false},     {kPaneMixer, 0, kToolTuner, true},
        {kPaneTracks, 0, 0, false},              {kPaneTracks, 0, 17, false},
    };
    for (const Case& c : cases) {
        TraySong s;
        s.phone(390, 844);
        s.view.paneKind = c.pane;
        s.view.isDisplay = c.display;
        EXPECT_EQ(KVView::trayToolAvailable(&s.view, c.tool), c.available) << int(c.pane) << " " << c.tool;
    }
}

TEST(TrayTools, CardsCloseForTheEntityTheyShowed) {
    TraySong s;
    s.phone(390, 844);
    const uint64_t a = bentNote(s, 0), b = bentNote(s, 960);
    const uint64_t both[] = {a, b};
    s.select(both, 2);
    trayCloseTool(&s.view, kToolBend);
    EXPECT_EQ(s.view.bendCardDismissed, 0u);  // two selected: nothing recorded
    s.select(&a, 1);
    EXPECT_TRUE(trayCalledFor(&s.view, kToolBend));
    trayCloseTool(&s.view, kToolBend);
    EXPECT_EQ(s.view.bendCardDismissed, a);
    EXPECT_FALSE(trayCalledFor(&s.view, kToolBend));
    EXPECT_TRUE(trayOffered(&s.view, kToolBend));  // still in the Tools list
    s.select(&b, 1);
    EXPECT_TRUE(trayCalledFor(&s.view, kToolBend));
}

TEST(TrayTools, KeypadCloseBlocksTheAutomaticKeypad) {
    TraySong s;
    s.touchTablet(1000, 800);
    KVView::updateTray(&s.view);
    EXPECT_EQ(s.view.keypadOpen, 1);  // a guitar track on a touched tablet
    EXPECT_EQ(s.view.keypadAutoOpened, 1);
    KVView::closeTray(&s.view);
    EXPECT_EQ(s.view.keypadOpen, 0);
    EXPECT_EQ(s.view.keypadClosedByUser, 1);
    KVView::updateTray(&s.view);
    EXPECT_EQ(s.view.keypadOpen, 0);
    KVView::openTrayTool(&s.view, kToolKeypad);
    EXPECT_EQ(s.view.keypadOpen, 1);
    EXPECT_EQ(s.view.keypadClosedByUser, 0);
    EXPECT_EQ(s.view.trayFront, kToolKeypad);
}

TEST(TrayTools, AutomaticKeypadClosesOffAPlayableTrack) {
    TraySong s;
    s.doc.d.addStringTrack("Bass", 0);
    s.doc.d.addStringTrack("Take", 0);
    s.doc.d.tracks.data[2].kind = kTrackAudio;  // an audio track: nothing to tap
    s.touchTablet(1000, 800);
    KVView::updateTray(&s.view);
    ASSERT_EQ(s.view.keypadOpen, 1);
    s.view.currentTrack = 2;
    KVView::updateTray(&s.view);
    EXPECT_EQ(s.view.keypadOpen, 0);
    // One the user opened stays.
    s.view.currentTrack = 0;
    KVView::openTrayTool(&s.view, kToolKeypad);
    s.view.currentTrack = 2;
    KVView::updateTray(&s.view);
    EXPECT_EQ(s.view.keypadOpen, 1);
}

TEST(TrayTools, PhoneWithACompanionHasNoTrayWithoutAFrontTool) {
    TraySong s;
    KVView transport;
    initSongView(&transport, &s.doc.d, &s.editor, &s.song, nullptr, nullptr);
    s.phone(390, 844);
    s.view.trayCompanion = &transport;
    TrayLayout l;
    EXPECT_FALSE(KVView::layoutTray(&s.view, &l, 0, 0));
    EXPECT_TRUE(KVView::trayInTransportBar(&s.view));
    bool other = true;
    EXPECT_EQ(KVView::trayChipTool(&s.view, &other), kToolKeypad);
    EXPECT_FALSE(other);
    transport.redraw = 0;
    KVView::updateTray(&s.view);
    EXPECT_EQ(s.view.trayChipSent, kToolKeypad);
    EXPECT_EQ(transport.redraw, 1);
    KVView::frontTrayChipTool(&s.view);
    EXPECT_EQ(s.view.keypadOpen, 1);
    ASSERT_TRUE(KVView::layoutTray(&s.view, &l, 0, 0));
    EXPECT_EQ(l.hasPlayButton, 1);
    KVView::close(&transport);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(TrayReveal, TheSelectionMovesAboveABottomTray) {
    TraySong s;
    BusySong busy;
    makeBusySong(&s.doc.d, 12, &busy);
    s.phone(390, 844);
    // A note on the eleventh track: its row lies under the tray (tray top 524).
    const uint64_t n = putFrettedNote(&s.doc.d, busy.clips[10][0], 0, 1, 3);
    float y;
    ASSERT_TRUE(noteRowCentre(&s.view, n, &y));
    ASSERT_GT(y + 6, 516);
    s.select(&n, 1);
    KVView::updateTray(&s.view);
    EXPECT_FLOAT_EQ(KVView::trayTop(&s.view), 524);
    // The note's row ends 8 above the tray.
    EXPECT_FLOAT_EQ(y - s.view.scrollY + kNoteRowHeight / 2, 516);
    // Once revealed, the same selection is left where the user scrolls it.
    s.view.scrollY = 0;
    KVView::updateTray(&s.view);
    EXPECT_EQ(s.view.scrollY, 0);
    // A note already in sight does not scroll.
    const uint64_t high = putFrettedNote(&s.doc.d, busy.clips[1][0], 0, 1, 3);
    s.select(&high, 1);
    KVView::updateTray(&s.view);
    EXPECT_EQ(s.view.scrollY, 0);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(TrayReveal, TheKeypadBringsTheCaretRowAboveTheTray) {
    TraySong s;
    BusySong busy;
    makeBusySong(&s.doc.d, 11, &busy);
    s.phone(390, 844);
    s.view.currentTrack = 11;
    KVView::openTrayTool(&s.view, kToolKeypad);
    // Row 11 spans 750 to 814; the collapsed tray's top is 524: up by 814 − 516.
    EXPECT_FLOAT_EQ(s.view.scrollY, 298);
    KVView::updateTray(&s.view);
    EXPECT_FLOAT_EQ(s.view.scrollY, 298);
    // The caret moves to a row under the tray: it comes up again.
    s.view.scrollY = 0;
    s.view.currentTrack = 10;
    KVView::updateTray(&s.view);
    EXPECT_FLOAT_EQ(s.view.scrollY, 234);  // row 10 ends at 750
    // A caret row already in sight leaves the scroll alone.
    s.view.currentTrack = 1;
    KVView::updateTray(&s.view);
    EXPECT_FLOAT_EQ(s.view.scrollY, 234);
}

}  // namespace
}  // namespace kv
