#pragma once

#include <bit>
#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

// A record's place in an order: by key, then tie, then its position `at`
// in the array being ordered (so equal records keep their order).
struct KeyOrder {
    uint64_t key;
    uint32_t tie;
    uint32_t at;
};

// Number of bits needed to hold v.
inline uint32_t bitsFor(uint64_t v) { return uint32_t(std::bit_width(v)); }

// Sorts items by (key, tie, at), where every key fits in its low `bits`
// bits. Big arrays are sorted by buckets of key bits, in time linear in n;
// a comparison sort would grow as n log n with a large constant in cache
// misses.
void sortKeyOrders(Allocator* allocator, KeyOrder* items, uint32_t n, uint32_t bits);

}  // namespace kv
