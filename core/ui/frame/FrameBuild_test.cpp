#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "core/ui/frame/FrameTesting.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"
#include "core/ui/layout/PaneKinds.h"
#include "core/ui/widgets/MenuItems.h"

namespace kv {
namespace {

// FNV-1a 64 written out from its definition, to check the cache keys against.
struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    void add(const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            h ^= static_cast<const uint8_t*>(p)[i];
            h *= 0x100000001b3ull;
        }
    }
};

TEST(LayerKeys, FnvTestVectors) {
    struct Case {
        const char* text;
        uint64_t want;
    } cases[] = {{"", 0xcbf29ce484222325ull}, {"a", 0xaf63dc4c8601ec8cull}, {"foobar", 0x85944171f73967e8ull}};
    for (const Case& c : cases) {
        Fnv f;
        f.add(c.text, std::strlen(c.text));
        EXPECT_EQ(f.h, c.want) << c.text;
    }
}

// Every frame after the warm-up must leave the count alone.
using Counting = AllocationCounter;

struct Frames : ::testing::Test {
    TestDocument doc;
    BusySong busy;
    SongUiState song = {};
    Counting counting;
    KVView view;
    void SetUp() override {
        makeBusySong(&doc.d, 40, &busy);
        initSongView(&view, &doc.d, nullptr, &song, nullptr, &counting.a);
        view.paneKind = kPaneArrangement;
        KVView::resize(&view, 1600, 1000);
    }
    void TearDown() override { KVView::close(&view); }
    std::map<uint32_t, uint32_t> revisions(const ViewFrame* f) {
        std::map<uint32_t, uint32_t> r;
        for (uint32_t i = 0; i < f->layerCount; ++i)
            if (!(f->layers[i].flags & kLayerUncached)) r[f->layers[i].layerId] = f->layers[i].revision;
        return r;
    }
};

TEST_F(Frames, CachedLayerLookups) {
    bool dirty;
    CachedLayer* e = KVView::cachedLayer(&view, 77, 5, 3, 100, {0, 0, 1, 1}, &dirty);
    EXPECT_TRUE(dirty);
    EXPECT_EQ(e->revision, 1u);
    e = KVView::cachedLayer(&view, 77, 5, 1, 100, {0, 0, 2, 2}, &dirty);
    EXPECT_FALSE(dirty);
    EXPECT_EQ(e->revision, 1u);
    EXPECT_EQ(e->flags, 1u);
    EXPECT_EQ(e->rect.w, 2);
    e = KVView::cachedLayer(&view, 77, 5, 1, 200, {0, 0, 2, 2}, &dirty);
    EXPECT_TRUE(dirty);
    EXPECT_EQ(e->revision, 2u);
    e = KVView::cachedLayer(&view, 77, 6, 1, 200, {0, 0, 2, 2}, &dirty);
    EXPECT_TRUE(dirty);
    EXPECT_EQ(e->revision, 3u);
}

TEST_F(Frames, UnchangedPlayingOrScrolledFramesRedrawNothing) {
    const auto first = revisions(drawFrame(&view, 1.0));
    // Background, grid, 160 placements, ruler, headers.
    EXPECT_EQ(first.size(), 164u);
    for (const auto& [id, revision] : first) EXPECT_EQ(revision, 1u) << id;
    EXPECT_FALSE(needsFrame(&view));
    EXPECT_EQ(revisions(drawFrame(&view, 1.02)), first);
    song.playing = 1;
    song.playStartTime = 1.0;
    const ViewFrame* f = drawFrame(&view, 1.5);
    EXPECT_EQ(revisions(f), first);
    EXPECT_EQ(f->playing, 1u);
    // 120 beats a minute at 960 ticks a beat: half a second is 960 ticks.
    EXPECT_NEAR(f->playTick, 960, 1e-6);
    view.scrollTarget += 5000;
    EXPECT_TRUE(needsFrame(&view));
    for (double t = 1.6; t < 3; t += 0.05) EXPECT_EQ(revisions(drawFrame(&view, t)), first);
    EXPECT_EQ(view.scrollTick, view.scrollTarget);
}

TEST_F(Frames, OneClipsNotesRedrawOnlyItsPlacement) {
    const auto first = revisions(drawFrame(&view, 1.0));
    putFrettedNote(&doc.d, busy.clips[7][2], 3000, 1, 9);
    EXPECT_TRUE(needsFrame(&view));
    const auto second = revisions(drawFrame(&view, 1.1));
    ASSERT_EQ(second.size(), first.size());
    for (const auto& [id, revision] : second) {
        const bool edited = id == kLayerPlacementBase + busy.placements[7][2];
        EXPECT_EQ(revision, first.at(id) + (edited ? 1 : 0)) << id;
    }
    // A track rename changes the base key: every layer is drawn again.
    Track t;
    doc->get(kRecordTrack, busy.tracks[3], &t);
    std::strcpy(t.name, "Rhythm");
    putRow(&doc.d, kRecordTrack, t);
    for (const auto& [id, revision] : revisions(drawFrame(&view, 1.2))) EXPECT_EQ(revision, second.at(id) + 1) << id;
}

TEST_F(Frames, KeysAreFnvOfBaseKeyAndInputs) {
    drawFrame(&view, 1.0);
    const uint64_t base = KVView::baseKey(&view);
    EXPECT_EQ(base, view.frameBaseKey);
    Fnv f;
    f.h = base;
    f.add(&view.width, sizeof view.width);
    const CachedLayer* background = nullptr;
    for (uint32_t i = 0; i < view.layerCache.count; ++i)
        if (view.layerCache.data[i].layerId == kLayerBackground) background = &view.layerCache.data[i];
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->key, f.h);
}

TEST_F(Frames, BusyFramesAllocateNothingOnceWarm) {
    for (int i = 0; i < 3; ++i) drawFrame(&view, 1.0 + i * 0.016);
    song.playing = 1;
    song.playStartTime = 1.0;
    // A menu open and a notice up.
    const MenuItem menu[] = {{1, 0, 1, "Cut\tCtrl+X"}, {0, 0, 4, ""}, {2, 0, 3, "Snap to Grid"}};
    view.menuOpen = 1;
    view.menuItems = menu;
    view.menuCount = 3;
    WindowNotice notice = {};
    std::strcpy(notice.title, "Kept tracks");
    notice.lifetime = -1;
    SongUiState::postNotice(&song, notice);
    song.transportOwner = &view;
    for (int i = 0; i < 3; ++i) drawFrame(&view, 1.05 + i * 0.016);
    const uint64_t before = counting.allocs;
    for (int i = 0; i < 1000; ++i) {
        view.scrollTarget = 20000.0 * (i % 50);
        const ViewFrame* f = drawFrame(&view, 1.1 + i * 0.016);
        ASSERT_GT(f->layerCount, 162u);
    }
    EXPECT_EQ(counting.allocs, before);
}

TEST_F(Frames, OtherPanesLeaveTheCacheForTheNextTimelineFrame) {
    drawFrame(&view, 1.0);
    const uint32_t cached = view.layerCache.count;
    view.paneKind = kPaneMixer;
    drawFrame(&view, 1.1);
    EXPECT_EQ(view.layerCache.count, cached);
    view.paneKind = kPaneArrangement;
    view.shownTracks.push(busy.tracks[0]);
    drawFrame(&view, 1.2);
    // One track shown: four placements plus the four fixed layers.
    EXPECT_EQ(view.layerCache.count, 8u);
}

TEST_F(Frames, OverlaysAskBarAndBlankedDisplays) {
    drawFrame(&view, 1.0);
    const uint32_t plain = view.frame.layerCount;
    // An overlay list left empty adds nothing; a filled one adds its layer last.
    view.menuOpen = 1;
    view.askBarHeight = 60;
    KVView::resize(&view, 1600, 500);
    EXPECT_EQ(view.height, 440);
    EXPECT_EQ(view.fullHeight, 500);
    const ViewFrame* f = drawFrame(&view, 1.1);
    EXPECT_EQ(f->layerCount, plain + 1);
    EXPECT_EQ(f->layers[f->layerCount - 1].layerId, uint32_t(kLayerAskBar));
    EXPECT_EQ(f->height, 500);
    // Layers under a bar at the top slide down by its height.
    EXPECT_EQ(f->layers[0].y, view.layerCache.data[0].rect.y + 60);
    EXPECT_EQ(f->layers[0].panY, 60);
    view.isDisplay = 1;
    view.displayBlanked = 1;
    f = drawFrame(&view, 1.2);
    EXPECT_EQ(f->layerCount, 0u);
    EXPECT_EQ(f->clearColour, 0x000000ffu);
}

TEST(ViewSetup, SizesHeadersAndRegistration) {
    SongUiState song = {};
    KVView a, b;
    initSongView(&a, nullptr, nullptr, &song, nullptr, nullptr);
    initSongView(&b, nullptr, nullptr, &song, nullptr, nullptr);
    EXPECT_EQ(song.viewCount, 2u);
    EXPECT_EQ(a.width, 1200);
    EXPECT_EQ(a.scrollTick, -280);
    EXPECT_EQ(a.palette[0], 0x1a1b1effu);
    KVView::resize(&a, 0, 0);
    EXPECT_EQ(a.width, 1);
    EXPECT_EQ(a.height, 1);
    a.paneKind = kPaneTracks;
    struct Case {
        uint8_t layoutClass, touch;
        float want;
    } cases[] = {{kLayoutDesktop, 0, 40}, {kLayoutDesktop, 1, 44}, {kLayoutPhone, 1, 30}};
    for (const Case& c : cases) {
        a.layoutClass = c.layoutClass;
        a.lastPointerTouch = a.touchMode = c.touch;
        KVView::updateHeaderWidth(&a);
        EXPECT_EQ(a.headerWidth, c.want);
    }
    song.transportOwner = &b;
    KVView::close(&b);
    EXPECT_EQ(song.viewCount, 1u);
    EXPECT_EQ(song.transportOwner, nullptr);
    KVView::close(&a);
    EXPECT_EQ(song.viewCount, 0u);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(HeaderWidth, FittedToTheWidestText) {
    struct Case {
        float text;
        bool touch;
        float want;
    } cases[] = {{97, false, 104}, {150, false, 152}, {190, false, 180}, {190, true, 192}, {0, false, 180}, {20, false, 104}};
    for (const Case& c : cases) EXPECT_EQ(fittedHeaderWidth(180, c.text, c.touch), c.want) << c.text;
}

TEST(HeaderWidth, ArrangerFitsTrackNames) {
    TestDocument doc;
    doc->addStringTrack("A rather long guitar", 0);  // 20 bytes: 130 points, cut to 96
    doc->addStringTrack("Bass", 0);
    SongUiState song = {};
    KVView view;
    initSongView(&view, &doc.d, nullptr, &song, nullptr, nullptr);
    view.paneKind = kPaneArrangement;
    view.headerFit = 1;
    KVView::updateHeaderWidth(&view);
    EXPECT_EQ(view.measuredHeaderWidth, 96);
    EXPECT_EQ(view.headerWidth, 104);
    view.headerFit = 0;
    KVView::updateHeaderWidth(&view);
    EXPECT_EQ(view.headerWidth, 180);
    KVView::close(&view);
}

}  // namespace
}  // namespace kv
