#include "core/base/HandlePool.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

struct HandlePoolTest : testing::Test {
    HandlePool pool;
    void SetUp() override { pool.init(nullptr); }
    void TearDown() override { pool.free(); }
};
using HandlePoolDeathTest = HandlePoolTest;

TEST_F(HandlePoolTest, ReleasedHandleDiesAndItsSlotComesBackWithTheNextGeneration) {
    uint64_t first = pool.allocate();
    EXPECT_EQ(first, (Handle{0, 1}.id()));
    EXPECT_TRUE(pool.isValid(first));
    pool.release(first);
    EXPECT_FALSE(pool.isValid(first));
    uint64_t second = pool.allocate();
    EXPECT_EQ(second, (Handle{0, 2}.id()));
    EXPECT_FALSE(pool.isValid(first));
    EXPECT_TRUE(pool.isValid(second));
    EXPECT_EQ(pool.aliveCount, 1u);
}

TEST_F(HandlePoolTest, ZeroAndForeignHandlesAreNeverValid) {
    uint64_t h = pool.allocate();
    EXPECT_FALSE(pool.isValid(0));
    EXPECT_FALSE(pool.isValid(Handle{0, 0}.id()));
    EXPECT_FALSE(pool.isValid(Handle{1, 1}.id()));  // beyond the slots
    EXPECT_FALSE(pool.isValid(Handle{0, 2}.id()));  // a generation never given
    EXPECT_TRUE(pool.isValid(h));
}

TEST_F(HandlePoolTest, FreeListIsAStack) {
    uint64_t h[4];
    for (uint64_t& x : h) x = pool.allocate();
    pool.release(h[1]);
    pool.release(h[3]);
    EXPECT_EQ(Handle::of(pool.allocate()).index, 3u);
    EXPECT_EQ(Handle::of(pool.allocate()).index, 1u);
    EXPECT_EQ(Handle::of(pool.allocate()).index, 4u);
}

TEST_F(HandlePoolTest, RestoreRevivesExactlyThatHandle) {
    uint64_t a = pool.allocate();
    uint64_t b = pool.allocate();
    pool.release(a);
    EXPECT_EQ(pool.restore(a), 0u);
    EXPECT_TRUE(pool.isValid(a));
    EXPECT_EQ(pool.aliveCount, 2u);
    // Slot 0 is still on the free list but alive, so it is skipped.
    uint64_t c = pool.allocate();
    EXPECT_EQ(Handle::of(c).index, 2u);
    pool.release(a);
    EXPECT_EQ(pool.allocate(), (Handle{0, 2}.id()));
    EXPECT_TRUE(pool.isValid(b));
}

TEST_F(HandlePoolTest, RestoreBeyondTheSlotsGrowsAndRaisesTheCounter) {
    uint64_t far = Handle{5, 7}.id();
    EXPECT_EQ(pool.restore(far), 5u);
    EXPECT_EQ(pool.slotCount(), 6u);
    EXPECT_EQ(pool.counters[5], 7u);
    EXPECT_EQ(pool.freeCount(), 5u);
    pool.release(far);
    // A reused slot never repeats a generation it gave before.
    EXPECT_EQ(pool.allocate(), (Handle{5, 8}.id()));
}

TEST_F(HandlePoolTest, SlotAtTheLastGenerationIsRetired) {
    uint64_t last = Handle{0, UINT32_MAX}.id();
    pool.restore(last);
    pool.release(last);
    uint64_t next = pool.allocate();
    EXPECT_EQ(next, (Handle{1, 1}.id()));
    EXPECT_FALSE(pool.isValid(Handle{0, 0}.id()));
}

TEST_F(HandlePoolTest, UnleasedRangeIsTakenHighestFirst) {
    for (int i = 0; i < 3; ++i) pool.allocate();
    pool.release(Handle{1, 1}.id());
    pool.leaseAll();
    EXPECT_EQ(pool.leasedMode, 1);
    EXPECT_EQ(pool.freeList.count, 0u);
    EXPECT_EQ(pool.freeCount(), 0u);
    pool.lease(10, 4);
    EXPECT_EQ(pool.slotCount(), 14u);
    // A handle from elsewhere lands in the range; its slot keeps the lease.
    pool.restore(Handle{11, 4}.id());
    pool.unlease(10, 4);
    EXPECT_EQ(pool.freeCount(), 3u);
    EXPECT_EQ(Handle::of(pool.allocate()).index, 13u);
    EXPECT_EQ(Handle::of(pool.allocate()).index, 12u);
    EXPECT_EQ(Handle::of(pool.allocate()).index, 10u);
    EXPECT_EQ(pool.leased[11], 1);
    // Releasing a leased slot does not offer it to local allocation.
    pool.release(Handle{11, 4}.id());
    EXPECT_EQ(pool.freeList.count, 0u);
    // Slots grown in leased mode are leased.
    pool.restore(Handle{20, 1}.id());
    EXPECT_EQ(pool.leased[19], 1);
    EXPECT_EQ(pool.leased[20], 1);
}

TEST_F(HandlePoolTest, SetSlotGenerationPreparesALeasedSlot) {
    EXPECT_EQ(pool.setSlotGeneration(3, 5, 9), 3u);
    EXPECT_EQ(pool.slotCount(), 4u);
    EXPECT_EQ(pool.leased[0], 1);
    EXPECT_EQ(pool.generations[3], 5u);
    EXPECT_EQ(pool.counters[3], 9u);
    pool.restore(Handle{3, 5}.id());
    // An alive slot keeps its generation; the counter still takes the floor.
    pool.setSlotGeneration(3, 2, 12);
    EXPECT_EQ(pool.generations[3], 5u);
    EXPECT_EQ(pool.counters[3], 12u);
    pool.setSlotGeneration(2, 40, 0);
    EXPECT_EQ(pool.counters[2], 40u);
    pool.release(Handle{3, 5}.id());
    pool.unlease(3, 1);
    EXPECT_EQ(pool.allocate(), (Handle{3, 13}.id()));
}

TEST_F(HandlePoolDeathTest, BrokenUsesAreFatal) {
    uint64_t h = pool.allocate();
    EXPECT_DEATH(pool.release(Handle{0, 2}.id()), "assertion failed: isValid\\(h\\)\n");
    EXPECT_DEATH(pool.restore(Handle{4, 0}.id()), "assertion failed: h\\.gen != 0\n");
    EXPECT_DEATH(pool.restore(h), "assertion failed: !alive\\[h\\.index\\]\n");
    EXPECT_DEATH(pool.lease(0, 2), "assertion failed: !alive\\[i\\]\n");
    EXPECT_DEATH(pool.unlease(1, 1), "assertion failed: first \\+ count <= alive\\.count\n");
    EXPECT_DEATH(pool.unlease(UINT32_MAX, 2), "assertion failed: first \\+ count <= alive\\.count\n");
    pool.freeList.push(7);
    EXPECT_DEATH(pool.allocate(), "HandlePool\\.cpp:[0-9]+: assertion failed: i < count\n");
    pool.freeList.clear();
    pool.leaseAll();
    EXPECT_DEATH(pool.allocate(), "assertion failed: !leased\n");
}

}  // namespace
}  // namespace kv
