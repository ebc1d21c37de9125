#include <gtest/gtest.h>

#include <cstring>

#include "core/score/ScoreTesting.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/score/ScoreViewCache.h"

namespace kv {
namespace {

// What the score view does on its first layout: a cache on the view's allocator.
ScoreViewCache* makeCache(KVView& view) {
    Allocator* a = allocatorOrDefault(view.allocator);
    auto* cache = static_cast<ScoreViewCache*>(a->alloc(a->user, sizeof(ScoreViewCache), 8));
    std::memset(static_cast<void*>(cache), 0, sizeof *cache);
    cache->layout.init(view.allocator);
    cache->geometry.init(view.allocator);
    cache->fold.init(view.allocator);
    cache->timeMap.init(view.allocator);
    view.scoreCache = cache;
    return cache;
}

void fill(ScoreViewCache* cache) {
    LayoutStaff* staff = cache->layout.staves.pushZeroed(1);
    staff->measures.init(cache->layout.staves.allocator);
    staff->events.init(cache->layout.staves.allocator);
    staff->notes.init(cache->layout.staves.allocator);
    staff->measures.pushZeroed(2);
    staff->events.pushZeroed(4);
    staff->notes.pushZeroed(4);
    cache->layout.text.pushZeroed(10);
    cache->geometry.items.pushZeroed(10);
    cache->geometry.systems.pushZeroed(1);
    cache->fold.songBarOf.pushZeroed(4);
    cache->fold.layoutBarOf.pushZeroed(4);
    cache->fold.runs.pushZeroed(1);
    cache->fold.barFlags.pushZeroed(4);
    cache->timeMap.pushZeroed(2);
}

TEST(ScoreViewCache, ViewThatNeverShowedTheScoreFreesNothing) {
    CountingAllocator counting;
    KVView view = {};
    view.allocator = &counting.record;
    view.freeScoreCache();
    EXPECT_EQ(counting.allocs + counting.frees, 0);
    EXPECT_EQ(view.scoreCache, nullptr);
}

TEST(ScoreViewCache, FreeGivesEverythingBackOnce) {
    CountingAllocator counting;
    KVView view = {};
    view.allocator = &counting.record;
    fill(makeCache(view));
    EXPECT_EQ(counting.live.size(), 1u + 2u + 3u + 2u + 4u + 1u);  // block, layout, staff, geometry, fold, map
    int allocs = counting.allocs;
    view.freeScoreCache();
    EXPECT_EQ(view.scoreCache, nullptr);
    EXPECT_TRUE(counting.live.empty());
    EXPECT_EQ(counting.frees, allocs);
    view.freeScoreCache();
    EXPECT_EQ(counting.frees, allocs);
}

TEST(ScoreViewCache, EmptyCacheGivesBackItsBlockOnly) {
    CountingAllocator counting;
    KVView view = {};
    view.allocator = &counting.record;
    makeCache(view);
    view.freeScoreCache();
    EXPECT_EQ(counting.allocs, 1);
    EXPECT_EQ(counting.frees, 1);
    // A view that lays out the score again makes a new cache.
    fill(makeCache(view));
    view.freeScoreCache();
    EXPECT_TRUE(counting.live.empty());
}

TEST(ScoreViewCache, ViewWithoutAllocatorUsesTheDefault) {
    KVView view = {};
    AllocatorStats before = defaultAllocatorStats();
    fill(makeCache(view));
    view.freeScoreCache();
    EXPECT_EQ(defaultAllocatorStats().liveBlocks, before.liveBlocks);
}

}  // namespace
}  // namespace kv
