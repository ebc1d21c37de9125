#include "core/smart/SmartPartCache.h"

namespace kv {

void freeSmartPartCache(Array<SmartPartCacheEntry>* cache) {
    for (SmartPartCacheEntry& e : *cache) {
        if (!e.result) continue;
        Allocator* a = allocatorOrDefault(e.allocator);
        a->free(a->user, e.result, e.capacity);
        e.result = nullptr;
    }
    cache->free();
}

}  // namespace kv
