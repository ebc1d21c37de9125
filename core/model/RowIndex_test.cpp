#include "core/model/RowIndex.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

// A table of bare keys kept in step with its index the way the document does.
struct Table {
    std::vector<uint32_t> keys;
    RowIndex index;

    Table(std::vector<uint32_t> k) : keys(std::move(k)) { index.init(nullptr); }
    ~Table() { index.free(); }
    int32_t find(uint32_t key) {
        return index.find(key, uint32_t(keys.size()), [this](uint32_t i) { return keys[i]; });
    }
    void insert(uint32_t at, uint32_t key) {
        uint32_t before = uint32_t(keys.size());
        keys.insert(keys.begin() + at, key);
        index.inserted(key, at, before);
    }
    void remove(uint32_t at) {
        uint32_t key = keys[at];
        keys.erase(keys.begin() + at);
        index.removed(key, at);
    }
};

TEST(RowIndex, RepeatedLookupsFollowRowsThatMove) {
    Table t({10, 20, 30});
    EXPECT_EQ(t.find(20), 1);
    EXPECT_EQ(t.find(20), 1);
    t.insert(0, 5);  // shifts the row just found
    EXPECT_EQ(t.find(20), 2);
    t.remove(0);
    EXPECT_EQ(t.find(20), 1);
    t.remove(1);
    EXPECT_EQ(t.find(20), -1);
    EXPECT_EQ(t.find(30), 1);
}

TEST(RowIndex, RowsChangedBehindTheIndexAreFoundAgain) {
    Table t({10, 20, 30});
    EXPECT_EQ(t.find(20), 1);
    std::swap(t.keys[0], t.keys[1]);  // same count, no notice
    EXPECT_EQ(t.find(20), 0);
    EXPECT_EQ(t.find(10), 1);
    t.keys[1] = 40;
    EXPECT_EQ(t.find(10), -1);
    EXPECT_EQ(t.find(40), 1);
    t.keys.push_back(10);  // a direct append
    EXPECT_EQ(t.find(10), 3);
}

TEST(RowIndex, EqualKeysAnswerTheFirstRow) {
    Table t({7, 7, 8});
    EXPECT_EQ(t.find(7), 0);
    t.insert(0, 7);
    EXPECT_EQ(t.find(7), 0);
    t.remove(0);
    t.remove(0);
    EXPECT_EQ(t.find(7), 0);
    EXPECT_EQ(t.find(8), 1);
}

}  // namespace
}  // namespace kv
