#include "core/base/Allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>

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
            p = static_cast<unsigned char*>(allocatorResize(a, p, size, next, 1));
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(holdsPattern(p, size < next ? size : next)) << size << " -> " << next;
            size = next;
            fillPattern(p, size);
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
    p = allocatorResize(a, p, 1000, 70000, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(defaultAllocatorStats().bytesInUse - before.bytesInUse, 70000u);
    p = allocatorResize(a, p, 70000, 10, 8);
    EXPECT_EQ(defaultAllocatorStats().bytesInUse - before.bytesInUse, 10u);
    a->free(a->user, p, 10);
    EXPECT_EQ(defaultAllocatorStats().bytesInUse, before.bytesInUse);
    EXPECT_EQ(defaultAllocatorStats().liveBlocks, before.liveBlocks);
}

// Alignments beyond the C runtime's own are kept by moving the block.
TEST(AllocatorResize, KeepsLargeAlignments) {
    Allocator* a = defaultAllocator();
    void* p = a->alloc(a->user, 64, 4096);
    std::memset(p, 7, 64);
    p = allocatorResize(a, p, 64, 100000, 4096);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
    EXPECT_EQ(static_cast<unsigned char*>(p)[63], 7);
    a->free(a->user, p, 100000);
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
        p = allocatorResize(a, p, 1000, odd, 8);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x22, odd);
        a->free(a->user, p, odd);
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
    p = static_cast<unsigned char*>(allocatorResize(a, p, odd, big, 8));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(holdsPattern(p, odd));
    std::memset(p + odd, 0x55, big - odd);
    a->free(a->user, p, big);
    EXPECT_EQ(defaultAllocatorStats().bytesInUse, start.bytesInUse);
    EXPECT_EQ(defaultAllocatorStats().liveBlocks, start.liveBlocks);
}

}  // namespace
}  // namespace kv
