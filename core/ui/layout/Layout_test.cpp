#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/ui/layout/LayoutTesting.h"

namespace kv {
namespace {

struct Fixture : ::testing::Test {
    Layout l;
    void SetUp() override {
        const uint8_t seed[32] = {7};
        seedSongIds(seed, sizeof seed);
        l.initSinglePane(nullptr, "{\"a\":1}");
    }
    void TearDown() override { l.free(); }
    SongId paneId(uint32_t i) { return l.paneAt(i)->id; }
    void expectSound() {
        std::string why;
        EXPECT_TRUE(layoutSound(l, &why)) << why;
    }
};

using LayoutOps = Fixture;

TEST_F(LayoutOps, SinglePaneThenSplitAndClose) {
    ASSERT_EQ(l.paneCount(), 1u);
    const SongId first = paneId(0);
    EXPECT_EQ(l.paneAt(0)->kind, kPaneTracks);
    EXPECT_TRUE(l.windows.data[0].hasFocused);
    EXPECT_EQ(std::memcmp(l.windows.data[0].focused.bytes, first.bytes, 16), 0);
    SongId added;
    ASSERT_TRUE(l.splitPane(first, kStacked, kPaneScore, nullptr, &added));
    EXPECT_EQ(l.paneCount(), 2u);
    EXPECT_EQ(l.windows.data[0].root->axis, kStacked);
    EXPECT_EQ(l.windows.data[0].root->ratio, 0.5);
    EXPECT_EQ(std::memcmp(l.windows.data[0].focused.bytes, added.bytes, 16), 0);
    // Ids are version 4 UUIDs.
    EXPECT_EQ(added.bytes[6] >> 4, 4);
    EXPECT_EQ(added.bytes[8] & 0xC0, 0x80);
    EXPECT_FALSE(l.splitPane(first, 2, kPaneScore, nullptr, nullptr));
    EXPECT_FALSE(l.splitPane(first, 0, 21, nullptr, nullptr));
    ASSERT_TRUE(l.closePane(added));
    EXPECT_EQ(l.paneCount(), 1u);
    EXPECT_EQ(std::memcmp(l.windows.data[0].focused.bytes, first.bytes, 16), 0);
    EXPECT_FALSE(l.closePane(first));
    expectSound();
}

TEST_F(LayoutOps, ClosingMovesFocusAndClearsMaximized) {
    const SongId a = paneId(0);
    SongId b, c;
    l.splitPane(a, kSideBySide, kPaneMixer, nullptr, &b);
    l.splitPane(b, kStacked, kPaneScore, nullptr, &c);
    ASSERT_TRUE(l.setMaximized(0, &c));
    ASSERT_TRUE(l.focusPane(c));
    ASSERT_TRUE(l.closePane(c));
    EXPECT_FALSE(l.windows.data[0].hasMaximized);
    EXPECT_EQ(std::memcmp(l.windows.data[0].focused.bytes, a.bytes, 16), 0);
    SongId ghost = {};
    EXPECT_FALSE(l.setMaximized(0, &ghost));
    EXPECT_FALSE(l.setMaximized(3, nullptr));
    expectSound();
}

TEST_F(LayoutOps, PopOutMoveAndRemoveWindows) {
    const SongId a = paneId(0);
    EXPECT_EQ(l.popOutPane(a, nullptr, 0), -1);
    SongId b;
    l.splitPane(a, kSideBySide, kPaneScore, nullptr, &b);
    const double placement[] = {100, 120, 800, 600};
    ASSERT_EQ(l.popOutPane(b, placement, 4), 1);
    EXPECT_EQ(l.windows.count, 2u);
    EXPECT_EQ(l.windows.data[1].frameCount, 4u);
    EXPECT_EQ(std::memcmp(l.windows.data[1].focused.bytes, b.bytes, 16), 0);
    EXPECT_EQ(l.windowOfPane(b), 1);
    // Moving the only pane of window 1 back removes window 1.
    ASSERT_TRUE(l.movePaneToWindow(b, l.windows.data[0].id));
    EXPECT_EQ(l.windows.count, 1u);
    EXPECT_EQ(l.windows.data[0].root->axis, kSideBySide);
    EXPECT_EQ(std::memcmp(l.windows.data[0].root->second->pane.id.bytes, b.bytes, 16), 0);
    EXPECT_FALSE(l.movePaneToWindow(b, l.windows.data[0].id));
    EXPECT_FALSE(l.removeWindow(0));
    EXPECT_FALSE(l.removeWindow(1));
    expectSound();
}

TEST_F(LayoutOps, DockBesideAndSwap) {
    const SongId a = paneId(0);
    SongId b;
    l.splitPane(a, kSideBySide, kPaneScore, nullptr, &b);
    struct Case {
        uint32_t where;
        uint8_t axis;
        bool movedFirst;
    } cases[] = {{kDockLeft, kSideBySide, true}, {kDockRight, kSideBySide, false}, {kDockAbove, kStacked, true},
                 {kDockBelow, kStacked, false}};
    for (const Case& c : cases) {
        SongId m;
        ASSERT_TRUE(l.splitPane(a, kSideBySide, kPaneMixer, nullptr, &m));
        ASSERT_TRUE(l.dockPane(m, b, c.where));
        // b's place now holds a split of m and b.
        const LayoutFrame* s = l.windows.data[0].root->second;
        ASSERT_TRUE(s->first && s->second) << c.where;
        EXPECT_EQ(s->axis, c.axis) << c.where;
        EXPECT_EQ(std::memcmp((c.movedFirst ? s->first : s->second)->pane.id.bytes, m.bytes, 16), 0) << c.where;
        EXPECT_EQ(std::memcmp(l.windows.data[0].focused.bytes, m.bytes, 16), 0);
        ASSERT_TRUE(l.closePane(m));
        expectSound();
    }
    EXPECT_FALSE(l.dockPane(a, a, kDockSwap));
    EXPECT_FALSE(l.dockPane(a, b, 5));
    // Swap across windows.
    SongId c;
    l.splitPane(a, kStacked, kPaneChart, nullptr, &c);
    ASSERT_EQ(l.popOutPane(c, nullptr, 0), 1);
    ASSERT_TRUE(l.dockPane(b, c, kDockSwap));
    EXPECT_EQ(l.windowOfPane(b), 1);
    EXPECT_EQ(l.windowOfPane(c), 0);
    EXPECT_EQ(l.findPane(b)->kind, kPaneScore);
    EXPECT_EQ(std::memcmp(l.windows.data[1].focused.bytes, b.bytes, 16), 0);
    expectSound();
}

TEST_F(LayoutOps, SplitRatios) {
    const SongId a = paneId(0);
    SongId b;
    l.splitPane(a, kSideBySide, kPaneScore, nullptr, &b);
    l.splitPane(b, kStacked, kPaneMixer, nullptr, nullptr);
    const uint32_t toSecond[] = {1};
    const uint32_t toPane[] = {0};
    const uint32_t bad[] = {2};
    struct Case {
        const uint32_t* path;
        uint32_t length;
        double ratio;
        bool ok;
        double stored;
    } cases[] = {{nullptr, 0, 0.01, true, 0.05}, {nullptr, 0, 2, true, 0.95}, {toSecond, 1, 0.3, true, 0.3},
                 {toPane, 1, 0.3, false, 0}, {bad, 1, 0.3, false, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(l.setSplitRatio(0, c.path, c.length, c.ratio), c.ok);
        if (c.ok) {
            const LayoutFrame* f = c.length ? l.windows.data[0].root->second : l.windows.data[0].root;
            EXPECT_EQ(f->ratio, c.stored);
        }
    }
    EXPECT_FALSE(l.setSplitRatio(1, nullptr, 0, 0.5));
}

TEST_F(LayoutOps, LinksShareTrackLists) {
    const SongId a = paneId(0);
    SongId score, video, sound, mixer;
    l.splitPane(a, kSideBySide, kPaneScore, nullptr, &score);
    l.splitPane(score, kSideBySide, kPaneVideo, nullptr, &video);
    l.splitPane(video, kSideBySide, kPaneSound, nullptr, &sound);
    l.splitPane(sound, kSideBySide, kPaneMixer, nullptr, &mixer);
    EXPECT_FALSE(l.setPaneLink(video, 1));
    EXPECT_FALSE(l.setPaneLink(score, 5));
    ASSERT_TRUE(l.setPaneLink(score, 1));
    ASSERT_TRUE(l.setPaneLink(mixer, 1));
    ASSERT_TRUE(l.setPaneLink(sound, 1));
    const uint32_t tracks[] = {3, 9};
    ASSERT_TRUE(l.setPaneTracks(score, tracks, 2, false));
    EXPECT_EQ(l.findPane(mixer)->trackCount, 2u);
    EXPECT_EQ(l.findPane(mixer)->tracks[1], 9u);
    EXPECT_FALSE(l.findPane(sound)->hasTracks);
    SongId out[4];
    EXPECT_EQ(l.linkedPanes(score, out, 4), 2u);
    EXPECT_EQ(std::memcmp(out[0].bytes, sound.bytes, 16), 0);
    EXPECT_EQ(l.linkedPanes(score, nullptr, 0), 2u);
    EXPECT_EQ(l.linkedPanes(a, out, 4), 0u);
    // A linked score turned into a transport pane loses its link.
    ASSERT_TRUE(l.setPaneKind(score, kPaneTransport));
    EXPECT_EQ(l.findPane(score)->link, 0);
    // Back to a sharing kind with a link: takes the group's list.
    ASSERT_TRUE(l.setPaneKind(a, kPaneArrangement));
    ASSERT_TRUE(l.setPaneLink(a, 1));
    EXPECT_EQ(l.findPane(a)->trackCount, 2u);
    ASSERT_TRUE(l.setPaneTracks(a, nullptr, 0, true));
    EXPECT_FALSE(l.findPane(mixer)->hasTracks);
    expectSound();
}

// Display panes never survive a read (they become what they show), so the
// round trip leaves them out.
uint32_t notDisplay(uint32_t kind) { return kind == kPaneDisplay ? uint32_t(kPaneStage) : kind; }

// Random operations keep every rule, and every state writes a text that reads
// back to the same text.
TEST(LayoutProperty, RandomOperationsKeepLayoutsSound) {
    const uint8_t seed[32] = {42};
    seedSongIds(seed, sizeof seed);
    std::mt19937 rng(1234);
    for (int round = 0; round < 20; ++round) {
        Layout l;
        l.initSinglePane(nullptr, nullptr);
        for (int step = 0; step < 60; ++step) {
            const uint32_t n = l.paneCount();
            const SongId a = l.paneAt(rng() % n)->id;
            const SongId b = l.paneAt(rng() % n)->id;
            switch (rng() % 12) {
                case 0:
                case 1: l.splitPane(a, rng() % 2, notDisplay(rng() % 22), (rng() % 2) ? "{\"x\":\"/\\t\"}" : nullptr, nullptr); break;
                case 2: l.closePane(a); break;
                case 3: l.popOutPane(a, nullptr, 0); break;
                case 4: l.movePaneToWindow(a, l.windows.data[rng() % l.windows.count].id); break;
                case 5: l.dockPane(a, b, rng() % 6); break;
                case 6: l.setPaneKind(a, notDisplay(rng() % 22)); break;
                case 7: l.setPaneLink(a, rng() % 6); break;
                case 8: {
                    const uint32_t ids[] = {uint32_t(rng() % 9), uint32_t(rng() % 9)};
                    l.setPaneTracks(a, ids, rng() % 3, rng() % 4 == 0);
                    break;
                }
                case 9: l.setMaximized(rng() % l.windows.count, (rng() % 2) ? &a : nullptr); break;
                case 10: {
                    const uint32_t path[] = {uint32_t(rng() % 2), uint32_t(rng() % 2)};
                    l.setSplitRatio(rng() % l.windows.count, path, rng() % 3, double(rng() % 1000) / 997.0);
                    break;
                }
                case 11: {
                    const double frame[] = {double(rng() % 2000), 0.1 * (rng() % 100), -5, 1e300, 3.25};
                    l.setWindowFrame(rng() % l.windows.count, (rng() % 2) ? frame : nullptr, rng() % 6);
                    l.removeWindow(rng() % 3);
                    break;
                }
            }
            std::string why;
            ASSERT_TRUE(layoutSound(l, &why)) << why << " round " << round << " step " << step;
            const std::string text = layoutText(l);
            Layout back;
            back.init(nullptr);
            ASSERT_TRUE(back.readJson(text.data(), text.size())) << text;
            ASSERT_EQ(layoutText(back), text);
            back.free();
        }
        l.free();
    }
}

}  // namespace
}  // namespace kv
