#include "core/base/KeyOrder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/base/Array.h"

namespace kv {

namespace {

bool orderBefore(const KeyOrder& x, const KeyOrder& y) {
    if (x.key != y.key) return x.key < y.key;
    if (x.tie != y.tie) return x.tie < y.tie;
    return x.at < y.at;
}

// Below this many, a comparison sort beats passes over 2048 buckets.
constexpr uint32_t kBucketSortFrom = 4096;

}  // namespace

void sortKeyOrders(Allocator* allocator, KeyOrder* items, uint32_t n, uint32_t bits) {
    if (n < kBucketSortFrom) {
        std::sort(items, items + n, orderBefore);
        return;
    }
    // Least significant digit first, 11 bits a pass. Each pass is stable,
    // so records of equal keys stay in the order given; those runs are put
    // in (tie, at) order after.
    constexpr uint32_t kDigit = 11, kBuckets = 1u << kDigit;
    Array<KeyOrder> other;
    other.init(allocator);
    other.grow(n);
    other.count = n;
    Array<uint32_t> counts;
    counts.init(allocator);
    counts.grow(kBuckets);
    counts.count = kBuckets;
    KeyOrder* from = items;
    KeyOrder* to = other.data;
    for (uint32_t shift = 0; shift < bits; shift += kDigit) {
        std::memset(counts.data, 0, sizeof(uint32_t) * kBuckets);
        for (uint32_t i = 0; i < n; ++i) ++counts.data[(from[i].key >> shift) & (kBuckets - 1)];
        uint32_t sum = 0;
        for (uint32_t b = 0; b < kBuckets; ++b) {
            const uint32_t c = counts.data[b];
            counts.data[b] = sum;
            sum += c;
        }
        for (uint32_t i = 0; i < n; ++i) to[counts.data[(from[i].key >> shift) & (kBuckets - 1)]++] = from[i];
        std::swap(from, to);
    }
    if (from != items) std::memcpy(items, from, sizeof(KeyOrder) * n);
    counts.free();
    other.free();
    for (uint32_t i = 0; i < n;) {
        uint32_t end = i + 1;
        while (end < n && items[end].key == items[i].key) ++end;
        if (end - i > 1) std::sort(items + i, items + end, orderBefore);
        i = end;
    }
}

}  // namespace kv
