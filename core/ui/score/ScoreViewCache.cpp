#include "core/ui/score/ScoreViewCache.h"

#include "core/ui/frame/KVView.h"

namespace kv {

void KVView::freeScoreCache() {
    ScoreViewCache* cache = scoreCache;
    if (!cache) return;
    cache->layout.free();
    cache->geometry.free();
    cache->fold.songBarOf.free();
    cache->fold.layoutBarOf.free();
    cache->fold.runs.free();
    cache->fold.barFlags.free();
    cache->timeMap.free();
    Allocator* a = allocatorOrDefault(allocator);
    a->free(a->user, cache, sizeof *cache);
    scoreCache = nullptr;
}

}  // namespace kv
