#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui/tray/TrayTesting.h"

namespace kv {
namespace {

struct Item {
    int32_t id;
    uint16_t flags;
    std::string label;
    bool operator==(const Item&) const = default;
};

std::vector<Item> menuOf(const KVView& v) {
    std::vector<Item> out;
    for (uint32_t i = 0; i < v.menuListCount; ++i)
        out.push_back({v.menuList[i].commandId, v.menuList[i].flags, v.menuList[i].label});
    return out;
}

void PrintTo(const Item& i, std::ostream* os) { *os << "{" << i.id << ", " << i.flags << ", " << i.label << "}"; }

TEST(TrayMenu, ToolsListOfAPhoneEditorWithTheKeypadOpen) {
    TraySong s;
    s.phone(390, 844);
    s.view.keypadOpen = 1;
    s.view.tunerShown = 1;
    s.view.trayFront = kToolKeypad;
    KVView::trayMenu(&s.view, 300, 500, 0, 0);
    const std::vector<Item> want = {
        {0, 0, "Tools"},
        {29301, 1, "Transpose"},
        {29303, 3, "Tuner"},
        {29304, 3, "Keypad"},
        {29307, 1, "Instrument"},
        {29308, 1, "Brush"},
        {29316, 1, "Shortcuts"},
        {0, 4, ""},
        {0, 0, "Keypad"},
        {29384, 1, "Close Keypad"},
        {0, 4, ""},
        {29440, 1, "Close Tray"},
    };
    EXPECT_EQ(menuOf(s.view), want);
    EXPECT_EQ(s.view.trayMenuTool, kToolKeypad);
    EXPECT_EQ(s.view.menuOpen, 1);
}

TEST(TrayMenu, ToolMenusOfOneTab) {
    struct Case {
        uint32_t tool;
        std::vector<Item> want;
    } cases[] = {
        {kToolKeypad, {{29344, 0x13, "Keep Keypad in the Tray"}, {29384, 1, "Close Keypad"}}},
        {kToolTranspose, {{29341, 0x11, "Keep Transpose in the Tray"}}},
        {kToolChords, {{29346, 0x13, "Keep Chords in the Tray"}, {29420, 0x13, "Hear Chords as You Tap"}}},
        {kToolReview, {}},
        {kToolBend, {}},
        {kToolShortcuts, {}},
        {17, {}},
    };
    for (const Case& c : cases) {
        TraySong s;
        s.phone(390, 844);
        s.view.keypadOpen = 1;
        if (c.tool == kToolChords) s.view.paneKind = kPaneChart;
        KVView::trayMenu(&s.view, 0, 0, c.tool, 0);
        EXPECT_EQ(menuOf(s.view), c.want) << c.tool;
    }
}

TEST(TrayMenu, KeepingAToolThereFromTheStartAndAnother) {
    TraySong s;
    s.phone(390, 844);
    const uint32_t keypad = 1u << kToolKeypad, transpose = 1u << kToolTranspose;
    EXPECT_TRUE(trayToolKept(&s.view, kToolKeypad));
    EXPECT_TRUE(KVView::trayMenuCommand(&s.view, 29344, 0, 0));
    EXPECT_FALSE(trayToolKept(&s.view, kToolKeypad));
    EXPECT_EQ(s.view.trayRemoved, keypad);
    EXPECT_TRUE(KVView::trayMenuCommand(&s.view, 29344, 0, 0));
    EXPECT_TRUE(trayToolKept(&s.view, kToolKeypad));
    EXPECT_EQ(s.view.trayRemoved, 0u);
    EXPECT_EQ(s.view.trayKept, 0u);
    EXPECT_TRUE(KVView::trayMenuCommand(&s.view, 29341, 0, 0));
    EXPECT_EQ(s.view.trayKept, transpose);
    // Review, the selection tools and Shortcuts cannot be kept.
    for (uint32_t n : {2u, 9u, 12u, 14u, 16u}) EXPECT_FALSE(KVView::trayMenuCommand(&s.view, 29340 + n, 0, 0)) << n;
}

TEST(TrayMenu, ToolsListTogglesAToolInTheTray) {
    TraySong s;
    s.phone(390, 844);
    // The tuner is not in the tray: choosing it keeps it and opens it.
    EXPECT_TRUE(KVView::trayMenuCommand(&s.view, 29303, 0, 0));
    EXPECT_EQ(s.view.tunerShown, 1);
    EXPECT_EQ(s.view.trayKept, 1u << kToolTuner);
    EXPECT_EQ(s.view.trayFront, kToolTuner);
    // Now in the tray: choosing it again takes it out and closes it.
    EXPECT_TRUE(KVView::trayMenuCommand(&s.view, 29303, 0, 0));
    EXPECT_EQ(s.view.tunerShown, 0);
    EXPECT_EQ(s.view.trayKept, 0u);
    // A called-for card that cannot be kept is closed by its entry.
    const uint64_t n = putFrettedNote(&s.doc.d, s.clip, 0, 1, 1);
    s.select(&n, 1);
    EXPECT_TRUE(trayCalledFor(&s.view, kToolNote));
    EXPECT_TRUE(KVView::trayMenuCommand(&s.view, 29314, 0, 0));
    EXPECT_FALSE(trayCalledFor(&s.view, kToolNote));
    EXPECT_FALSE(KVView::trayMenuCommand(&s.view, 29300, 0, 0));
    EXPECT_FALSE(KVView::trayMenuCommand(&s.view, 29460, 0, 0));
}

TEST(TrayMenu, TrayPositionOnATouchedTablet) {
    PreferencesGuard prefs;
    prefs.trayPosition(2);
    TraySong s;
    s.touchTablet(1000, 800);
    KVView::trayMenu(&s.view, 0, 0, 0, 0);
    std::vector<Item> items = menuOf(s.view);
    std::vector<Item> position;
    for (const Item& i : items)
        if (i.id >= 29441 && i.id <= 29443) position.push_back(i);
    const std::vector<Item> want = {{29442, 0x11, "Bottom"}, {29443, 0x13, "Side"}, {29441, 0x11, "Auto"}};
    EXPECT_EQ(position, want);
    EXPECT_TRUE(KVView::trayMenuCommand(&s.view, 29442, 0, 0));
    EXPECT_EQ(preferences()->trayPosition, 1);
    // A phone has no position items.
    TraySong p;
    p.phone(390, 844);
    KVView::trayMenu(&p.view, 0, 0, 0, 0);
    for (const Item& i : menuOf(p.view)) EXPECT_TRUE(i.id < 29441 || i.id > 29443) << i.id;
}

TEST(TrayMenu, CloseTrayLeavesKeptTabsAndDismissesTheSelectionTools) {
    TraySong s;
    s.phone(390, 844);
    s.view.keypadOpen = 1;
    s.view.transposeCardOpen = 1;
    uint64_t b = putFrettedNote(&s.doc.d, s.clip, 0, 1, 1);
    Bend bend = {};
    bend.preset(0);
    s.editor.setBend(b, &bend);
    s.select(&b, 1);
    KVView::updateTray(&s.view);
    EXPECT_TRUE(KVView::trayMenuCommand(&s.view, 29440, 0, 0));
    EXPECT_EQ(s.view.keypadOpen, 0);
    EXPECT_EQ(s.view.transposeCardOpen, 0);
    EXPECT_EQ(s.view.traySelectionDismissed, 1);
    uint8_t tools[16];
    uint32_t mask = 0;
    const uint32_t n = KVView::trayTools(&s.view, tools, &mask);
    EXPECT_EQ(mask, 0u);
    ASSERT_GE(n, 1u);
    EXPECT_EQ(tools[0], kToolKeypad);  // kept from the start
    // A tool called for anew ends the dismissal.
    s.view.tunerShown = 1;
    KVView::updateTray(&s.view);
    EXPECT_EQ(s.view.traySelectionDismissed, 0);
}

TEST(TrayLabels, TabLabelsAndIcons) {
    struct Case {
        uint8_t kind;
        uint8_t firstString;
        uint8_t pane;
        uint32_t tool, form, selected;
        const char* want;
    } cases[] = {
        {kTrackStrings, 40, kPaneTracks, kToolKeypad, 1, 0, "Keypad  \xC2\xB7  Bass"},
        {kTrackStrings, 40, kPaneTracks, kToolKeypad, 3, 0, "Keypad \xC2\xB7 Bass"},
        {kTrackStrings, 40, kPaneTracks, kToolKeypad, 2, 0, "Keypad"},
        {kTrackStrings, 40, kPaneTracks, kToolKeypad, 4, 0, ""},
        {kTrackKeys, 60, kPaneTracks, kToolKeypad, 2, 0, "Keys"},
        {kTrackDrums, 36, kPaneTracks, kToolKeypad, 2, 0, "Drumpad"},
        {kTrackStrings, 64, kPaneTracks, kToolNote, 1, 3, "3 Notes"},
        {kTrackStrings, 64, kPaneTracks, kToolNote, 1, 1, "Note"},
        {kTrackStrings, 64, kPaneTracks, kToolTuner, 1, 0, "Tuner"},
        {kTrackStrings, 64, kPaneTracks, kToolTuner, 4, 0, ""},
        {kTrackStrings, 64, kPaneTracks, 17, 1, 0, ""},
    };
    for (const Case& c : cases) {
        TraySong s;
        s.doc.d.tracks.data[0].kind = c.kind;
        s.doc.d.tracks.data[0].tuning[0] = c.firstString;
        s.view.paneKind = c.pane;
        uint64_t notes[3];
        for (uint32_t i = 0; i < c.selected; ++i) notes[i] = putFrettedNote(&s.doc.d, s.clip, i * 480, 1, 1);
        s.select(notes, c.selected);
        char label[64];
        KVView::trayTabLabel(&s.view, c.tool, c.form, label, sizeof label);
        EXPECT_STREQ(label, c.want) << c.tool << " form " << c.form;
    }
}

TEST(TrayLabels, Icons) {
    struct Case {
        uint8_t kind;
        uint8_t pane;
        uint32_t tool;
        uint8_t icon;
    } cases[] = {
        {kTrackStrings, kPaneTracks, kToolTranspose, 1}, {kTrackStrings, kPaneTracks, kToolNoteInput, 13},
        {kTrackStrings, kPaneTracks, kToolChords, 16},   {kTrackStrings, kPaneTracks, kToolBrush, 17},
        {kTrackStrings, kPaneTracks, kToolNote, 10},     {kTrackStrings, kPaneTracks, kToolAsk, 18},
        {kTrackStrings, kPaneTracks, kToolShortcuts, 19}, {kTrackStrings, kPaneTracks, kToolKeypad, 4},
        {kTrackDrums, kPaneTracks, kToolKeypad, 11},     {kTrackKeys, kPaneTracks, kToolKeypad, 15},
        {kTrackKeys, kPaneScore, kToolKeypad, 4},        {kTrackDrums, kPaneScore, kToolKeypad, 11},
        {kTrackStrings, kPaneTracks, 0, 0},              {kTrackStrings, kPaneTracks, 17, 0},
    };
    for (const Case& c : cases) {
        TraySong s;
        s.doc.d.tracks.data[0].kind = c.kind;
        s.view.paneKind = c.pane;
        EXPECT_EQ(KVView::trayToolIcon(&s.view, c.tool), c.icon) << c.tool;
    }
}

}  // namespace
}  // namespace kv
