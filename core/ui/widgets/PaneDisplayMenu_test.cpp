#include <gtest/gtest.h>

#include <string>

#include "core/ui/layout/PaneKinds.h"
#include "core/ui/widgets/PaneDisplayMenu.h"

namespace kv {
namespace {

struct Menu {
    MenuItem items[128];
    uint32_t count;
    Menu(uint32_t kind, const DisplayState& s, uint32_t capacity = 128) {
        count = paneDisplayMenu(kind, s, DisplayMenuTracks{}, items, capacity, 0);
    }
    const MenuItem* find(const char* label) const {
        for (uint32_t i = 0; i < count; ++i)
            if (std::string(items[i].label) == label) return &items[i];
        return nullptr;
    }
};

TEST(PaneDisplayMenu, EditorAndArranger) {
    DisplayState s = {};
    s.grid = 5;
    s.songRows = 0x21;
    const Menu editor(kPaneTracks, s);
    const Menu arranger(kPaneArrangement, s);
    for (const char* only : {"Colour Notes By", "Show Value Bars", "Show Bends", "Show Articulations", "Show Note Inspector"}) {
        EXPECT_NE(editor.find(only), nullptr) << only;
        EXPECT_EQ(arranger.find(only), nullptr) << only;
    }
    for (const char* both : {"Song Rows", "Grid", "Follow Playhead", "Snap to Grid"}) EXPECT_NE(arranger.find(both), nullptr);
    EXPECT_EQ(editor.find("Tools Tray"), nullptr);
    const MenuItem* eighth = arranger.find("1/8");
    ASSERT_NE(eighth, nullptr);
    EXPECT_EQ(uint32_t(eighth->commandId), 0x0C000605u);
    EXPECT_EQ(eighth->flags, kMenuEnabled | kMenuStaysOpen | kMenuChecked);
    EXPECT_EQ(eighth->level, 1);
    EXPECT_EQ(arranger.find("Lyrics")->flags & kMenuChecked, kMenuChecked);
    EXPECT_EQ(uint32_t(arranger.find("Lyrics")->commandId), 0x0C000820u);
    EXPECT_EQ(arranger.find("Tempo")->flags & kMenuChecked, 0);
    struct Tray {
        uint8_t value;
        bool present;
        bool checked;
    } trays[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    for (const Tray& t : trays) {
        s.toolsTray = t.value;
        for (uint32_t kind : {uint32_t(kPaneTracks), uint32_t(kPaneScore), uint32_t(kPaneChart)}) {
            const Menu m(kind, s);
            const MenuItem* item = m.find("Tools Tray");
            EXPECT_EQ(item != nullptr, t.present) << kind;
            if (item) {
                EXPECT_EQ((item->flags & kMenuChecked) != 0, t.checked);
            }
        }
    }
}

TEST(PaneDisplayMenu, CapacityAndEmptyKinds) {
    DisplayState s = {};
    const Menu five(kPaneTracks, s, 5);
    ASSERT_EQ(five.count, 5u);
    const char* want[] = {"", "Colour Notes By", "Track", "", "Velocity"};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_STREQ(five.items[i].label, want[i]);
    EXPECT_EQ(five.items[3].flags, kMenuSeparator);
    EXPECT_EQ(five.items[3].level, 1);
    EXPECT_EQ(Menu(kPaneDisplay, s).count, 0u);
    EXPECT_EQ(Menu(kPaneVideo, s).count, 0u);
    MenuItem withHelp[4];
    EXPECT_EQ(paneDisplayMenu(kPaneDisplay, s, DisplayMenuTracks{}, withHelp, 4, 1), 2u);
    EXPECT_EQ(uint32_t(withHelp[1].commandId), 0x10000009u);
    EXPECT_STREQ(withHelp[1].label, "Help on Display");
}

TEST(PaneDisplayMenu, ScoreVideoAndSound) {
    DisplayState s = {};
    s.breakAtCaret = 255;
    Menu score(kPaneScore, s);
    EXPECT_EQ(score.find("System Break Here")->flags & kMenuEnabled, 0);
    EXPECT_EQ(score.find("Page Break Here")->flags & kMenuEnabled, 0);
    EXPECT_EQ(score.find("Compare Side by Side"), nullptr);
    EXPECT_EQ(score.find("Show the Song"), nullptr);
    s.compare = 1;
    EXPECT_EQ(uint32_t(Menu(kPaneScore, s).find("Compare Side by Side")->commandId), 0x13000000u);
    s.compare = 2;
    EXPECT_NE(Menu(kPaneScore, s).find("Show the Song"), nullptr);
    EXPECT_EQ(uint32_t(score.find("Score Setup\xE2\x80\xA6")->commandId), 0x0D000000u);

    s.videoFlags = 0x01 | 0x02 | 0x08;
    const Menu video(kPaneVideo, s);
    EXPECT_EQ(video.count, 5u);
    for (uint32_t i = 1; i < video.count; ++i) EXPECT_EQ(video.items[i].flags & kMenuEnabled, 0) << video.items[i].label;

    s.soundPaneShown = 1;
    s.patchView = 1;
    const Menu sound(kPaneSound, s);
    EXPECT_EQ(sound.find("All Channels")->flags, kMenuStaysOpen);
    EXPECT_EQ(sound.find("Orientation")->flags, kMenuHeading);
    EXPECT_EQ(sound.find("Vertical")->flags & kMenuEnabled, 0);
    EXPECT_EQ(sound.find("Auto")->flags, kMenuStaysOpen | kMenuChecked);
}

}  // namespace
}  // namespace kv
