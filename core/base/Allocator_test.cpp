#include "core/base/Allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace kv {
namespace {

// An allocator without a resize of its own, over the default heap, that
// checks each block is freed with the size it was asked for.
struct PlainAllocator {
    Allocator record{};
    int allocs = 0;
    int frees = 0;
    std::map<void*, uint64_t> live;
    bool sizesMatched = true;

    PlainAllocator() {
        record.user = this;
        record.alloc = [](void* u, uint64_t size, uint64_t align) -> void* {
            auto* self = static_cast<PlainAllocator*>(u);
            ++self->allocs;
            void* p = defaultAlloc(nullptr, size, align);
            self->live[p] = size;
            return p;
        };
        record.free = [](void* u, void* p, uint64_t size) {
            auto* self = static_cast<PlainAllocator*>(u);
            ++self->frees;
            self->sizesMatched &= self->live[p] == size;
            self->live.erase(p);
            defaultFree(nullptr, p, size);
        };
    }
};

void fillPattern(unsigned char* p, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(i * 131 + (i >> 12));
}

bool holdsPattern(const unsigned char* p, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i)
        if (p[i] != static_cast<unsigned char>(i * 131 + (i >> 12))) return false;
    return true;
}

// Growing from small through sizes past the large-block threshold, then
// shrinking, keeps the leading bytes: through the default heap's resize and
// through the allocate-copy-free fallback alike.
TEST(AllocatorResize, KeepsContentsGrowingAndShrinking) {
    PlainAllocator plain;
    for (Allocator* a : {defaultAllocator(), &plain.record}) {
        const uint64_t sizes[] = {100, 5000, uint64_t(9) << 20, uint64_t(40) << 20, 3000};
        uint64_t size = 16;
        auto* p = static_cast<unsigned char*>(a->alloc(a->user, size, 1));
        ASSERT_NE(p, nullptr);
        fillPattern(p, size);
        for (uint64_t next : sizes) {
            uint64_t given = next;
            p = static_cast<unsigned char*>(allocatorResize(a, p, size, &given, 1));
            ASSERT_NE(p, nullptr);
            EXPECT_GE(given, next);
            EXPECT_TRUE(holdsPattern(p, size < next ? size : next)) << size << " -> " << next;
            size = given;
            fillPattern(p, size);  // the whole size answered is there
        }
        a->free(a->user, p, size);
    }
    EXPECT_EQ(plain.allocs, 6);
    EXPECT_EQ(plain.frees, 6);
    EXPECT_TRUE(plain.sizesMatched);
}

// The default heap's byte count follows a resized block, so that a leak
// check over it still balances.
TEST(AllocatorResize, DefaultStatsFollowTheNewSize) {
    AllocatorStats before = defaultAllocatorStats();
    Allocator* a = defaultAllocator();
    void* p = a->alloc(a->user, 1000, 8);
    uint64_t size = 70000;
    p = allocatorResize(a, p, 1000, &size, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(defaultAllocatorStats().bytesInUse - before.bytesInUse, size);
    uint64_t large = uint64_t(20) << 20;
    p = allocatorResize(a, p, size, &large, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(defaultAllocatorStats().bytesInUse - before.bytesInUse, large);
    size = 10;
    p = allocatorResize(a, p, large, &size, 8);
    EXPECT_EQ(defaultAllocatorStats().bytesInUse - before.bytesInUse, size);
    a->free(a->user, p, size);
    EXPECT_EQ(defaultAllocatorStats().bytesInUse, before.bytesInUse);
    EXPECT_EQ(defaultAllocatorStats().liveBlocks, before.liveBlocks);
}

// Alignments beyond the C runtime's own are kept by moving the block.
TEST(AllocatorResize, KeepsLargeAlignments) {
    Allocator* a = defaultAllocator();
    void* p = a->alloc(a->user, 64, 4096);
    std::memset(p, 7, 64);
    uint64_t size = 100000;
    p = allocatorResize(a, p, 64, &size, 4096);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
    EXPECT_EQ(static_cast<unsigned char*>(p)[63], 7);
    a->free(a->user, p, size);
}

// A block growing past the large-block size may move into a larger block
// freed lately, and is then answered whole. Whatever the heap held ready,
// every growth keeps the bytes written, the whole size answered can be
// written, and freeing with that size balances the counts. Each row frees
// some large blocks first, then grows one block through the sizes.
TEST(AllocatorResize, GrowthIntoBlocksFreedLatelyIsWholeAndBalanced) {
    const uint64_t kMiB = uint64_t(1) << 20;
    struct Row {
        std::vector<uint64_t> freed;
        std::vector<uint64_t> growth;
        const char* why;
    };
    const Row rows[] = {
        {{32 * kMiB}, {4 * kMiB, 8 * kMiB, 16 * kMiB, 32 * kMiB, 40 * kMiB}, "a writer's doublings after one write"},
        {{8 * kMiB, 16 * kMiB, 32 * kMiB}, {6 * kMiB, 12 * kMiB, 24 * kMiB}, "every class kept"},
        {{48 * kMiB}, {9 * kMiB, 10 * kMiB}, "too large a block kept is not taken for a small need"},
        {{}, {9 * kMiB + 5, 9 * kMiB + 6, 30 * kMiB + 1}, "nothing kept: fresh classes"},
        {{12 * kMiB}, {9 * kMiB, 3 * kMiB, 11 * kMiB}, "shrinking below the large size and growing again"},
    };
    Allocator* a = defaultAllocator();
    for (const Row& row : rows) {
        const AllocatorStats start = defaultAllocatorStats();
        for (uint64_t n : row.freed) {
            void* q = a->alloc(a->user, n, 16);
            ASSERT_NE(q, nullptr);
            std::memset(q, 0x5A, n);
            a->free(a->user, q, n);
        }
        uint64_t size = 4096;
        auto* p = static_cast<unsigned char*>(a->alloc(a->user, size, 16));
        ASSERT_NE(p, nullptr);
        fillPattern(p, size);
        uint64_t filled = size;
        for (uint64_t next : row.growth) {
            uint64_t given = next;
            p = static_cast<unsigned char*>(allocatorResize(a, p, size, &given, 16));
            ASSERT_NE(p, nullptr) << row.why;
            EXPECT_GE(given, next) << row.why;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << row.why;
            EXPECT_TRUE(holdsPattern(p, filled < next ? filled : next)) << row.why << ": " << size << " -> " << next;
            EXPECT_EQ(defaultAllocatorStats().bytesInUse - start.bytesInUse, given) << row.why;
            p[given - 1] = 0;  // the whole size answered is there
            fillPattern(p, next);
            filled = next;
            size = given;
        }
        a->free(a->user, p, size);
        EXPECT_EQ(defaultAllocatorStats().bytesInUse, start.bytesInUse) << row.why;
        EXPECT_EQ(defaultAllocatorStats().liveBlocks, start.liveBlocks) << row.why;
    }
}


// Large blocks freed may be handed out again: each block still holds what
// its request asks, sized and aligned as asked, and the counts stay right.
TEST(DefaultAllocator, LargeBlocksFreedServeLaterRequestsWhole) {
    Allocator* a = defaultAllocator();
    const AllocatorStats start = defaultAllocatorStats();
    const uint64_t sizes[] = {uint64_t(9) << 20, (uint64_t(9) << 20) + 5, uint64_t(40) << 20, uint64_t(8) << 20};
    for (uint64_t size : sizes) {
        void* p = a->alloc(a->user, size, 16);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x11, size);
        a->free(a->user, p, size);
    }
    for (uint64_t size : sizes)
        for (uint64_t alignment : {uint64_t(8), uint64_t(64), uint64_t(4) << 20}) {
            auto* p = static_cast<unsigned char*>(a->alloc(a->user, size, alignment));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << size << " " << alignment;
            p[0] = 1;
            p[size - 1] = 2;  // the whole request is there
            a->free(a->user, p, size);
        }
    EXPECT_EQ(defaultAllocatorStats().bytesInUse, start.bytesInUse);
    EXPECT_EQ(defaultAllocatorStats().liveBlocks, start.liveBlocks);
    EXPECT_EQ(a->alloc(a->user, UINT64_MAX - 4, 8), nullptr);
}

// A large block grown by the heap's resize lies wherever the heap put it and
// may be kept when freed: requests of its size class later still get a block
// as aligned as they ask and as big as the class.
TEST(DefaultAllocator, LargeBlocksResizedServeLaterRequestsWhole) {
    Allocator* a = defaultAllocator();
    const AllocatorStats start = defaultAllocatorStats();
    const uint64_t odd = (uint64_t(9) << 20) + 12345;  // in the 10 MiB class
    const uint64_t whole = uint64_t(10) << 20;
    for (uint64_t alignment : {uint64_t(4096), uint64_t(8)}) {
        void* p = a->alloc(a->user, 1000, 8);
        uint64_t given = odd;
        p = allocatorResize(a, p, 1000, &given, 8);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x22, given);
        a->free(a->user, p, given);
        auto* q = static_cast<unsigned char*>(a->alloc(a->user, whole, alignment));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % alignment, 0u);
        std::memset(q, 0x33, whole);
        a->free(a->user, q, whole);
    }
    // Grown into a block of the new size freed before: the contents move with it.
    const uint64_t big = uint64_t(40) << 20;
    void* freed = a->alloc(a->user, big, 8);
    std::memset(freed, 0x44, big);
    a->free(a->user, freed, big);
    auto* p = static_cast<unsigned char*>(a->alloc(a->user, odd, 8));
    fillPattern(p, odd);
    uint64_t given = big;
    p = static_cast<unsigned char*>(allocatorResize(a, p, odd, &given, 8));
    ASSERT_NE(p, nullptr);
    EXPECT_GE(given, big);
    EXPECT_TRUE(holdsPattern(p, odd));
    std::memset(p + odd, 0x55, given - odd);
    a->free(a->user, p, given);
    EXPECT_EQ(defaultAllocatorStats().bytesInUse, start.bytesInUse);
    EXPECT_EQ(defaultAllocatorStats().liveBlocks, start.liveBlocks);
}

}  // namespace
}  // namespace kv
