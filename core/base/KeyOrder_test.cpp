#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/base/KeyOrder.h"

namespace kv {
namespace {

// Against the standard library's sort by the same three fields, for arrays
// on both sides of the switch to buckets and keys of few and many bits.
TEST(KeyOrder, SortsByKeyThenTieThenPlace) {
    std::mt19937_64 rng(9);
    for (uint32_t n : {0u, 1u, 700u, 5000u, 40000u})
        for (uint32_t bits : {1u, 11u, 12u, 40u, 64u}) {
            SCOPED_TRACE(testing::Message() << n << " " << bits);
            std::vector<KeyOrder> items(n);
            for (uint32_t i = 0; i < n; ++i) {
                uint64_t key = rng();
                if (bits < 64) key &= (uint64_t(1) << bits) - 1;
                if (rng() % 4 == 0 && i) key = items[rng() % i].key;  // runs of equal keys
                items[i] = KeyOrder{key, uint32_t(rng() % 3), i};
            }
            std::vector<KeyOrder> want = items;
            std::stable_sort(want.begin(), want.end(), [](const KeyOrder& x, const KeyOrder& y) {
                return x.key != y.key ? x.key < y.key : x.tie < y.tie;
            });
            sortKeyOrders(nullptr, items.data(), n, bits);
            for (uint32_t i = 0; i < n; ++i) {
                ASSERT_EQ(items[i].key, want[i].key) << i;
                ASSERT_EQ(items[i].tie, want[i].tie) << i;
                ASSERT_EQ(items[i].at, want[i].at) << i;
            }
        }
}

}  // namespace
}  // namespace kv
