#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

// One cached result of the Smart part generator, tagged with the Document
// revision it was computed at; an entry of another revision is rebuilt.
struct SmartPartCacheEntry {
    uint8_t request[40];
    uint32_t revision;
    uint32_t noteCount;
    uint32_t rangeCount;
    uint32_t capacity;  // bytes of `result`
    uint8_t* result;
    Allocator* allocator;
    uint64_t reserved;
};
static_assert(sizeof(SmartPartCacheEntry) == 80);

// Frees every entry's result through its allocator and the list's storage.
void freeSmartPartCache(Array<SmartPartCacheEntry>* cache);

}  // namespace kv
