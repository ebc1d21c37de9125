#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/smart/SmartChords.h"

namespace kv {

struct Document;
struct SmartPart;

// One cached result of the Smart part generator: the part row it was asked
// for, the Document revision and chord span count it was computed at, and
// the notes. An entry of another revision is never answered.
struct SmartPartCacheEntry {
    uint8_t request[40];  // the SmartPart row, byte for byte
    uint32_t revision;
    uint32_t noteCount;
    uint32_t spanCount;
    uint32_t capacity;  // bytes of `result`
    uint8_t* result;    // noteCount SmartNote records
    Allocator* allocator;
    uint64_t bytes;  // bytes of `result` in use
};
static_assert(sizeof(SmartPartCacheEntry) == 80);

// Frees every entry's result through its allocator and the list's storage.
void freeSmartPartCache(Array<SmartPartCacheEntry>* cache);

// The song's chord spans as last computed, kept by the Document until it changes.
struct SmartChordSpanCache {
    Array<uint8_t> bytes;  // count ChordSpan records
    uint32_t count;
    uint32_t revision;
    uint8_t valid;
};
void initChordSpanCache(SmartChordSpanCache* cache, Allocator* allocator);
void freeChordSpanCache(SmartChordSpanCache* cache);

// The part's generated notes, generated once per Document revision. The
// block belongs to the cache: it stays valid until the next call after the
// Document changed. spans must be the song's current chord spans.
const SmartNote* smartPartNotes(Document* doc, const SmartPart& part, const SmartChordArray& spans,
                                uint32_t* count);

}  // namespace kv
