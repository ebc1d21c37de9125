#include "core/smart/SmartPartCache.h"

#include <cstring>

#include "core/base/Check.h"
#include "core/model/Document.h"
#include "core/smart/SmartEngine.h"

namespace kv {

static_assert(sizeof(SmartPart) == sizeof(SmartPartCacheEntry::request));

namespace {

void freeEntries(Array<SmartPartCacheEntry>* cache) {
    for (SmartPartCacheEntry& e : *cache) {
        if (!e.result) continue;
        Allocator* a = allocatorOrDefault(e.allocator);
        a->free(a->user, e.result, e.capacity);
        e.result = nullptr;
    }
    cache->clear();
}

}  // namespace

void freeSmartPartCache(Array<SmartPartCacheEntry>* cache) {
    freeEntries(cache);
    cache->free();
}

void initChordSpanCache(SmartChordSpanCache* cache, Allocator* allocator) {
    cache->bytes.init(allocator);
    cache->count = 0;
    cache->revision = 0;
    cache->valid = 0;
}

void freeChordSpanCache(SmartChordSpanCache* cache) {
    cache->bytes.free();
    cache->count = 0;
    cache->valid = 0;
}

const SmartNote* smartPartNotes(Document* doc, const SmartPart& part, const SmartChordArray& spans,
                                uint32_t* count) {
    Array<SmartPartCacheEntry>& cache = doc->smartCache;
    bool stale = false;
    for (const SmartPartCacheEntry& e : cache) {
        if (e.revision != doc->revision) {
            stale = true;
            break;
        }
        if (e.spanCount == spans.count && std::memcmp(e.request, &part, sizeof e.request) == 0) {
            *count = e.noteCount;
            return reinterpret_cast<const SmartNote*>(e.result);
        }
    }
    if (stale) freeEntries(&cache);
    Allocator* a = allocatorOrDefault(doc->allocator);
    Array<SmartNote> notes;
    notes.init(a);
    generateSmartPart(*doc, part, spans, &notes);
    const uint64_t bytes = uint64_t(notes.count) * sizeof(SmartNote);
    uint64_t capacity = 8;
    while (capacity <= bytes) capacity *= 2;
    uint8_t* block = static_cast<uint8_t*>(a->alloc(a->user, capacity, alignof(SmartNote)));
    KV_CHECK_MSG(block, "grown");
    if (bytes) std::memcpy(block, notes.data, bytes);
    SmartPartCacheEntry e{};
    std::memcpy(e.request, &part, sizeof e.request);
    e.revision = doc->revision;
    e.noteCount = notes.count;
    e.spanCount = spans.count;
    e.capacity = uint32_t(capacity);
    e.result = block;
    e.allocator = a;
    e.bytes = bytes;
    notes.free();
    cache.push(e);
    *count = e.noteCount;
    return reinterpret_cast<const SmartNote*>(block);
}

}  // namespace kv
