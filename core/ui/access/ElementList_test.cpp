#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/ui/access/ElementList.h"
#include "core/ui/frame/DrawList.h"

namespace kv {
namespace {

// The id rule written out: seed, discriminator, FNV-1a 32 over the id text
// and the four bytes of the same-name sibling count.
uint32_t expectedId(uint32_t seed, const char* idText, uint32_t sameBefore) {
    uint32_t h = seed;
    for (const char* p = idText; *p; ++p) h = (h ^ uint8_t(*p)) * 16777619u;
    for (int i = 0; i < 4; ++i) h = (h ^ uint8_t(sameBefore >> (8 * i))) * 16777619u;
    return h ? h : 1;
}

struct Window : ::testing::Test {
    ElementList list;
    void SetUp() override { list.init(nullptr); }
    void TearDown() override { list.free(); }
    std::vector<uint32_t> eventsOf() {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < list.events.count; ++i) v.push_back(list.events.data[i].kind);
        return v;
    }
    std::string names() {
        std::string s;
        for (uint32_t i = 0; i < list.elements.count; ++i) {
            ElementView v;
            list.get(i, &v);
            s += std::string(v.idText) + ":" + v.name + (v.detail[0] ? std::string("=") + v.detail : "") + ";";
        }
        return s;
    }
};

TEST_F(Window, IdsFollowTheChainOfIdTexts) {
    const uint32_t w = list.add(-1, kRoleWindow, "window", "Song", 0, 0, 800, 600);
    list.add(int32_t(w), kRoleButton, "play", "Play", 10, 10, 30, 20);
    EXPECT_EQ(list.finish(-1, 0, -1), 0u);
    ASSERT_EQ(list.elements.count, 2u);
    const uint32_t windowId = expectedId(0x1f2be47c, "window", 0);
    EXPECT_EQ(list.elements.data[0].id, windowId);
    EXPECT_EQ(list.elements.data[1].id, expectedId(windowId ^ 0x9e3779b9, "play", 0));
    EXPECT_EQ(list.elements.data[0].depth, 0u);
    EXPECT_EQ(list.elements.data[1].depth, 1u);
    EXPECT_EQ(eventsOf(), std::vector<uint32_t>{kEventTreeChanged});
    // The same list again: the same ids and no events.
    const uint32_t playId = list.elements.data[1].id;
    list.clear();
    const uint32_t w2 = list.add(-1, kRoleWindow, "window", "Song", 0, 0, 800, 600);
    list.add(int32_t(w2), kRoleButton, "play", "Play", 10, 10, 30, 20);
    list.finish(-1, 0, -1);
    EXPECT_EQ(list.elements.data[1].id, playId);
    EXPECT_TRUE(eventsOf().empty());
}

TEST_F(Window, SameNamedSiblingsCountTheirPlace) {
    const uint32_t w = list.add(-1, kRoleWindow, "window", "", 0, 0, 800, 600);
    list.add(int32_t(w), kRoleButton, "track", "Bass", 0, 0, 10, 10);
    list.add(int32_t(w), kRoleButton, "track", "Lead", 0, 20, 10, 10);
    list.finish(-1, 0, -1);
    const uint32_t seed = list.elements.data[0].id ^ 0x9e3779b9;
    EXPECT_EQ(list.elements.data[1].id, expectedId(seed, "track", 0));
    EXPECT_EQ(list.elements.data[2].id, expectedId(seed, "track", 1));
    EXPECT_EQ(list.indexOf(expectedId(seed, "track", 1)), 2);
    EXPECT_EQ(list.indexOf(0), -1);
    // A discriminator sets a sibling apart whatever its place.
    list.clear();
    const uint32_t w2 = list.add(-1, kRoleWindow, "window", "", 0, 0, 800, 600);
    const uint32_t b = list.add(int32_t(w2), kRoleButton, "track", "Bass", 0, 0, 10, 10);
    list.elements.data[b].discriminator = 77;
    list.finish(-1, 0, -1);
    EXPECT_EQ(list.elements.data[1].id, expectedId(seed ^ 77, "track", 0));
}

TEST_F(Window, ReadingOrderAndDroppedElements) {
    const uint32_t w = list.add(-1, kRoleWindow, "window", "", 0, 0, 800, 600);
    list.elements.data[w].readingOrder = 1;
    list.add(int32_t(w), kRoleButton, "c", "", 300, 100, 20, 20);  // second row
    list.add(int32_t(w), kRoleButton, "b", "", 200, 5, 20, 20);    // first row, right
    list.add(int32_t(w), kRoleButton, "a", "", 100, 10, 20, 20);   // first row (keys 15 and 20 within 9), left
    const uint32_t gone = list.add(int32_t(w), kRoleNone, "gone", "", 0, 0, 1, 1);
    list.add(int32_t(gone), kRoleButton, "child", "", 0, 0, 1, 1);
    list.add(-1, kRoleDialog, "dialog", "", 0, 0, 100, 100);
    list.finish(-1, 0, -1);
    EXPECT_EQ(names(), "window:;a:;b:;c:;dialog:;");
    EXPECT_EQ(list.elements.data[4].parent, -1);
    EXPECT_EQ(list.elements.data[3].parent, 0);
}

TEST_F(Window, RunsBecomeNamesDetailsAndTexts) {
    const uint32_t w = list.add(-1, kRoleWindow, "window", "Song", 0, 0, 800, 600);
    const uint32_t bar = list.add(int32_t(w), kRoleTitleBar, "titlebar", "Song", 0, 0, 800, 40);
    const uint32_t button = list.add(int32_t(w), kRoleButton, "play", "", 100, 50, 100, 30);
    list.elements.data[bar].takesText = 1;
    list.elements.data[button].takesText = 1;
    DrawList d;
    d.init(nullptr);
    d.text(150, 75, 1, kDrawCentred, "  Play ", 7, 0xff);
    d.text(150, 75, 1, kDrawCentred, "Play", 4, 0xff);
    d.text(120, 75, 0, 0, "0:00", 4, 0xff);
    d.text(120, 75, 0, 0, "\xE2\x86\x92 \xE2\x80\xA2 ...", 11, 0xff);  // arrows, bullets, dots
    d.text(400, 25, 4, kDrawCentred, "My Song", 7, 0xff);
    d.text(400, 25, 1, kDrawCentred, "Song", 4, 0xff);
    d.text(700, 500, 1, 0, "Elsewhere", 9, 0xff);
    list.collectRuns(d.commands, d.count, d.textBytes.data, -10, 600);
    d.free();
    EXPECT_EQ(list.runs.count, 6u);
    list.assignRuns(0, -1);
    EXPECT_EQ(list.runs.data[5].owner, -1);
    list.finish(-1, 0, -1);
    EXPECT_EQ(names(), "window:Song;titlebar:Song;heading:My Song;play:Play=0:00;");
    EXPECT_EQ(list.elements.data[2].role, uint32_t(kRoleHeading));
}

TEST_F(Window, EventsForMenusNamesAndFocus) {
    auto build = [&](bool menu, const char* name) {
        list.clear();
        const uint32_t w = list.add(-1, kRoleWindow, "window", "", 0, 0, 800, 600);
        list.add(int32_t(w), kRoleButton, "play", name, 0, 0, 10, 10);
        if (menu) list.add(int32_t(w), kRoleMenu, "menu", "Edit", 0, 0, 100, 100);
    };
    build(false, "Play");
    list.finish(-1, 0, -1);
    build(true, "Play");
    list.finish(-1, 0, -1);
    const uint32_t menuId = list.elements.data[2].id;
    EXPECT_EQ(eventsOf(), (std::vector<uint32_t>{kEventTreeChanged, kEventMenuOpened}));
    build(false, "Play");
    list.finish(-1, 0, -1);
    EXPECT_EQ(eventsOf(), (std::vector<uint32_t>{kEventTreeChanged, kEventMenuClosed}));
    EXPECT_EQ(list.events.data[1].id, menuId);
    build(false, "Pause");
    list.finish(-1, 0, -1);
    EXPECT_EQ(eventsOf(), std::vector<uint32_t>{kEventNameChanged});
    build(false, "Pause");
    const uint32_t playId = list.finish(1, 0, -1);
    EXPECT_EQ(playId, list.elements.data[1].id);
    EXPECT_TRUE(list.elements.data[1].state & kStateFocused);
    EXPECT_EQ(eventsOf(), std::vector<uint32_t>{kEventFocusMoved});
    // A focus index out of range and a wanted id that is gone: the fallback, else none.
    build(false, "Pause");
    EXPECT_EQ(list.finish(9, 12345, 0), list.elements.data[0].id);
    build(false, "Pause");
    EXPECT_EQ(list.finish(9, playId, -1), playId);
    build(false, "Pause");
    EXPECT_EQ(list.finish(-1, 12345, -1), 0u);
    EXPECT_EQ(eventsOf(), std::vector<uint32_t>{kEventFocusMoved});
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Random windows: built twice the same way, every id comes back, all ids
// differ, depth follows the parents and nothing is reported changed.
TEST(ElementListProperty, IdsStayWhileTheWindowStays) {
    std::mt19937 rng(99);
    const char* idTexts[] = {"button", "text", "list", "item", "menu", "field"};
    for (int round = 0; round < 30; ++round) {
        const uint32_t n = 1 + rng() % 60;
        std::vector<int32_t> parents(n);
        std::vector<uint32_t> roles(n), texts(n);
        std::vector<float> xs(n), ys(n);
        for (uint32_t i = 0; i < n; ++i) {
            parents[i] = i == 0 ? -1 : int32_t(rng() % (i + 1)) - 1;
            roles[i] = 1 + rng() % 19;
            texts[i] = rng() % 6;
            xs[i] = float(rng() % 500);
            ys[i] = float(rng() % 500);
        }
        ElementList list;
        list.init(nullptr);
        std::vector<uint32_t> first;
        for (int pass = 0; pass < 2; ++pass) {
            list.clear();
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t e = list.add(parents[i], roles[i], idTexts[texts[i]], "", xs[i], ys[i], 20, 20);
                list.elements.data[e].readingOrder = i % 3 == 0;
            }
            list.finish(-1, 0, -1);
            ASSERT_EQ(list.elements.count, n);
            std::vector<uint32_t> ids;
            for (uint32_t i = 0; i < n; ++i) {
                const Element& e = list.elements.data[i];
                ids.push_back(e.id);
                ASSERT_NE(e.id, 0u);
                if (e.parent >= 0) {
                    ASSERT_LT(e.parent, int32_t(i)) << "parents come first";
                    ASSERT_EQ(e.depth, list.elements.data[e.parent].depth + 1);
                } else {
                    ASSERT_EQ(e.depth, 0u);
                }
            }
            std::vector<uint32_t> sorted = ids;
            std::sort(sorted.begin(), sorted.end());
            ASSERT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
            if (pass == 0) first = ids;
            else {
                ASSERT_EQ(ids, first);
                ASSERT_EQ(list.events.count, 0u);
            }
        }
        list.free();
    }
}

}  // namespace
}  // namespace kv
