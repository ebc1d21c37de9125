#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/Preferences.h"
#include "core/ui/layout/PaneKinds.h"
#include "core/ui/widgets/PaneDisplayMenu.h"

namespace kv {
namespace {

struct Tracks {
    std::vector<int32_t> ids;
    std::vector<const char*> names;
    static int32_t id(void* u, uint32_t i) { return static_cast<Tracks*>(u)->ids[i]; }
    static const char* name(void* u, uint32_t i) { return static_cast<Tracks*>(u)->names[i]; }
};

struct Built {
    std::vector<MenuItem> items;
    Built(uint32_t kind, const DisplayState& s, const DisplayMenuTracks& t, uint32_t capacity = 400) : items(capacity) {
        items.resize(paneDisplayMenu(kind, s, t, items.data(), capacity, 0));
    }
    const MenuItem* find(const char* label) const {
        for (const MenuItem& m : items)
            if (std::string(m.label) == label) return &m;
        return nullptr;
    }
    const MenuItem* heading(const char* label) const {
        for (const MenuItem& m : items)
            if ((m.flags & kMenuHeading) && std::string(m.label) == label) return &m;
        return nullptr;
    }
    bool has(const char* label) const { return find(label) != nullptr; }
};

TEST(StageMenu, PartSubmenu) {
    Tracks t{{5, 9}, {"Bass", ""}};
    DisplayMenuTracks list = {2, Tracks::id, Tracks::name, &t, 1, 0, nullptr};
    DisplayState s = {};
    const Built all(kPaneStage, s, list);
    EXPECT_EQ(all.find("All Parts")->flags & kMenuChecked, kMenuChecked);
    EXPECT_EQ(uint32_t(all.find("All Parts")->commandId), 0x0FFFFFFFu);
    ASSERT_TRUE(all.has("Track")) << "an empty name reads Track";
    EXPECT_EQ(uint32_t(all.find("Track")->commandId), 0x0F000009u);
    EXPECT_TRUE(all.has("Show TAB"));
    // Following one part: All Parts leaves it, the followed track is ticked.
    s.followedTrack = 9;
    const Built one(kPaneStage, s, list);
    EXPECT_EQ(uint32_t(one.find("All Parts")->commandId), 0x0C004001u);
    EXPECT_EQ(one.find("Track")->flags & kMenuChecked, kMenuChecked);
    // Two selected tracks: nothing ticked.
    const int32_t selected[] = {5, 9};
    DisplayMenuTracks picked = {2, Tracks::id, Tracks::name, &t, 0, 2, selected};
    const Built two(kPaneStage, s, picked);
    EXPECT_EQ(two.find("All Parts")->flags & kMenuChecked, 0);
    EXPECT_EQ(two.find("Bass")->flags & kMenuChecked, 0);
    // Too little room after the Part separator: no tracks, but the rest while it fits.
    const Built tight(kPaneStage, s, list, 2 + 5 + 2 + 1 + 25 + 3 + 40);
    EXPECT_TRUE(tight.has("All Parts"));
    EXPECT_FALSE(tight.has("Bass"));
    EXPECT_TRUE(tight.has("Layout"));
}

TEST(InstrumentMenu, FacesAndControls) {
    DisplayState s = {};
    s.instrumentFace = 3;
    const Built pads(kPaneInstrument, s, DisplayMenuTracks{});
    for (const char* present : {"Face", "Controls", "Sides", "Falling Notes", "Look Ahead", "Pads Size", "Other Tracks"})
        EXPECT_TRUE(pads.has(present)) << present;
    for (const char* absent : {"Overlay", "Keys Shown", "Frets Shown", "Labels", "Neck", "Fret Spacing"})
        EXPECT_FALSE(pads.has(absent)) << absent;
    EXPECT_EQ(pads.find("Look Ahead")->flags, kMenuHeading) << "disabled while falling notes are off";
    EXPECT_EQ(pads.find("Pads Size")->flags, kMenuHeading);

    s.instrumentFace = 1;
    s.positionCount = 0;
    EXPECT_FALSE(Built(kPaneInstrument, s, DisplayMenuTracks{}).has("Position"));
    s.positionCount = 3;
    s.position = 5;
    const Built fret(kPaneInstrument, s, DisplayMenuTracks{});
    EXPECT_EQ(fret.find("Whole Neck")->flags & kMenuChecked, kMenuChecked);
    EXPECT_TRUE(fret.has("Position 3"));
    EXPECT_FALSE(fret.has("Position 4"));
    EXPECT_TRUE(fret.has("Number Frets from the Capo"));

    Preferences p;
    copyPreferences(&p);
    const Preferences saved = p;
    p.instrumentControls = 1;
    setPreferences(&p);
    const Built top(kPaneInstrument, s, DisplayMenuTracks{});
    EXPECT_EQ(top.heading("Sides")->flags, kMenuHeading);
    for (const char* side : {"Both", "Left", "Right"}) EXPECT_EQ(top.find(side)->flags & kMenuEnabled, 0) << side;
    setPreferences(&saved);

    s.overlay = 2;
    s.scale = 12;
    const Built scales(kPaneInstrument, s, DisplayMenuTracks{});
    EXPECT_EQ(scales.find("Major Arpeggio")->flags & kMenuChecked, kMenuChecked);
    EXPECT_TRUE(scales.has("Root"));
    EXPECT_TRUE(scales.has("C"));
}

}  // namespace
}  // namespace kv
