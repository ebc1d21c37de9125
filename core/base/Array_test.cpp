#include "core/base/Array.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/base/Arena.h"
#include "core/base/Hash.h"
#include "tests/support/MovingAllocator.h"

namespace kv {
namespace {

// Counts calls and remembers the sizes handed back, over the default heap.
struct CountingAllocator {
    Allocator record{};
    int allocs = 0;
    int frees = 0;
    uint64_t lastAllocSize = 0;
    uint64_t lastFreeSize = 0;
    bool failNext = false;

    CountingAllocator() {
        record.user = this;
        record.alloc = [](void* u, uint64_t size, uint64_t align) -> void* {
            auto* self = static_cast<CountingAllocator*>(u);
            if (self->failNext) return nullptr;
            ++self->allocs;
            self->lastAllocSize = size;
            return defaultAlloc(nullptr, size, align);
        };
        record.free = [](void* u, void* p, uint64_t size) {
            auto* self = static_cast<CountingAllocator*>(u);
            ++self->frees;
            self->lastFreeSize = size;
            defaultFree(nullptr, p, size);
        };
    }
};

TEST(Array, CapacityDoublesFromEight) {
    struct Case { uint32_t start; uint64_t want; uint32_t capacity; };
    const Case cases[] = {{0, 1, 8}, {8, 9, 16}, {8, 100, 128}, {16, 3, 16}};
    for (const Case& c : cases) {
        Array<int> a;
        a.init(nullptr);
        a.grow(c.start);
        a.grow(c.want);
        EXPECT_EQ(a.capacity, c.capacity) << c.start << " -> " << c.want;
        a.free();
    }
}

// Growth through an allocator's resize (here one that always moves the
// block and spoils the old one) keeps every element and the doubling
// capacities, and each block goes back with the size it has.
TEST(Array, GrowsThroughTheAllocatorsResize) {
    MovingAllocator m;
    Array<uint64_t> a;
    a.init(&m.record);
    for (uint64_t i = 0; i < 4000; ++i) a.push(i * 2654435761u);
    a.pushMany(a.data + 10, 3000);  // from inside the array, across a growth
    ASSERT_EQ(a.count, 7000u);
    EXPECT_EQ(a.capacity, 8192u);
    bool same = true;
    for (uint64_t i = 0; i < 4000; ++i) same &= a.data[i] == i * 2654435761u;
    for (uint64_t i = 0; i < 3000; ++i) same &= a.data[4000 + i] == (i + 10) * 2654435761u;
    EXPECT_TRUE(same);
    EXPECT_EQ(m.resizes, 10);  // 8 -> 16 -> ... -> 8192
    a.free();
    EXPECT_TRUE(m.live.empty());
    EXPECT_TRUE(m.sizesMatched);
}

// A large table of records whose size does not divide the heap's block
// sizes: growth may answer a larger block, of which the table keeps the
// whole elements; every element stays and freeing balances the heap's count.
TEST(Array, GrowsPastTheLargeSizeKeepingWholeElements) {
    struct Triple {
        uint64_t a, b, c;
    };
    const AllocatorStats start = defaultAllocatorStats();
    Array<Triple> t;
    t.init(nullptr);
    const uint32_t n = 1500000;  // 36 MB
    for (uint32_t i = 0; i < n; ++i) t.push({i, uint64_t(i) * 3, ~uint64_t(i)});
    EXPECT_GE(t.capacity, n);
    bool same = true;
    for (uint32_t i = 0; i < n; ++i) same &= t.data[i].a == i && t.data[i].b == uint64_t(i) * 3 && t.data[i].c == ~uint64_t(i);
    EXPECT_TRUE(same);
    t.data[t.capacity - 1] = {};  // the whole capacity is there
    t.free();
    EXPECT_EQ(defaultAllocatorStats().bytesInUse, start.bytesInUse);
    EXPECT_EQ(defaultAllocatorStats().liveBlocks, start.liveBlocks);
}

TEST(Array, InsertRemoveKeepOrder) {
    Array<int> a;
    a.init(nullptr);
    for (int i = 0; i < 20; ++i) a.push(i);
    a.insert(0, -1);
    a.insert(21, 99);
    a.insert(5, 500);
    a.remove(1);
    EXPECT_EQ(a.count, 22u);
    EXPECT_EQ(a[0], -1);
    EXPECT_EQ(a[1], 1);
    EXPECT_EQ(a[4], 500);
    EXPECT_EQ(a[21], 99);
    EXPECT_EQ(a.pop(), 99);
    a.insert(0, a[3]);  // an element of the array itself survives the growth
    EXPECT_EQ(a[0], a[4]);
    a.free();
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.count, 0u);
}

TEST(Array, FreesWithTheSizeItAskedFor) {
    CountingAllocator counting;
    Array<uint64_t> a;
    a.init(&counting.record);
    for (int i = 0; i < 9; ++i) a.push(i);
    EXPECT_EQ(counting.allocs, 2);
    EXPECT_EQ(counting.lastFreeSize, 8 * sizeof(uint64_t));
    a.free();
    EXPECT_EQ(counting.lastFreeSize, 16 * sizeof(uint64_t));
    EXPECT_EQ(counting.frees, 2);
}

// Scribbles over every block it takes back, so that reading a freed block
// shows in any build, not only under the address sanitizer.
struct ScribblingAllocator {
    Allocator record{};

    ScribblingAllocator() {
        record.user = this;
        record.alloc = [](void*, uint64_t size, uint64_t align) { return defaultAlloc(nullptr, size, align); };
        record.free = [](void*, void* p, uint64_t size) {
            if (p) std::memset(p, 0xAB, size);
            defaultFree(nullptr, p, size);
        };
    }
};

// Adding an element of the array to itself while the addition grows it: the
// value must be read before the old block goes.
TEST(Array, AddingItsOwnElementsSurvivesGrowth) {
    struct Case {
        const char* what;
        uint32_t filled;  // elements before the addition (8 fills the first block)
        uint32_t from;    // first element added again
        uint32_t n;       // how many (1 through push)
        bool many;
    };
    const Case cases[] = {
        {"push of the first element into a full block", 8, 0, 1, false},
        {"push of the last element into a full block", 8, 7, 1, false},
        {"push with room left", 5, 2, 1, false},
        {"pushMany of the whole array into a full block", 8, 0, 8, true},
        {"pushMany of a middle run past the capacity", 14, 3, 5, true},
        {"pushMany with room left", 4, 1, 2, true},
    };
    for (const Case& c : cases) {
        ScribblingAllocator scribbling;
        Array<uint64_t> a;
        a.init(&scribbling.record);
        for (uint32_t i = 0; i < c.filled; ++i) a.push(1000 + i);
        if (c.many)
            a.pushMany(&a[c.from], c.n);
        else
            a.push(a[c.from]);
        ASSERT_EQ(a.count, c.filled + c.n) << c.what;
        for (uint32_t i = 0; i < c.filled; ++i) EXPECT_EQ(a[i], 1000 + i) << c.what;
        for (uint32_t i = 0; i < c.n; ++i) EXPECT_EQ(a[c.filled + i], 1000 + c.from + i) << c.what;
        a.free();
    }
}

using ArrayDeathTest = ::testing::Test;

TEST_F(ArrayDeathTest, OutOfRangeIndexIsFatal) {
    Array<int> a;
    a.init(nullptr);
    a.push(1);
    EXPECT_DEATH(a.at(1), "Array\\.h:[0-9]+: assertion failed: i < count\n");
    EXPECT_DEATH(a.remove(1), "assertion failed: at < count");
    EXPECT_DEATH(a.insert(2, 0), "assertion failed: at <= count");
    a.free();
    EXPECT_DEATH(a.pop(), "assertion failed: count > 0");
}

TEST_F(ArrayDeathTest, FailedGrowthIsFatal) {
    CountingAllocator counting;
    counting.failNext = true;
    Array<int> a;
    a.init(&counting.record);
    EXPECT_DEATH(a.push(1), "assertion failed: grown\n");
}

TEST(Allocator, DefaultCountsBlocksAndBytes) {
    AllocatorStats before = defaultAllocatorStats();
    Allocator* d = defaultAllocator();
    void* p = d->alloc(d->user, 13, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    AllocatorStats during = defaultAllocatorStats();
    EXPECT_EQ(during.liveBlocks, before.liveBlocks + 1);
    EXPECT_EQ(during.bytesInUse, before.bytesInUse + 13);
    EXPECT_EQ(during.totalAllocations, before.totalAllocations + 1);
    d->free(d->user, p, 13);
    AllocatorStats after = defaultAllocatorStats();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.bytesInUse, before.bytesInUse);
    EXPECT_EQ(allocatorOrDefault(nullptr), d);
}

TEST(Allocator, SizedBlocksRememberTheirSize) {
    CountingAllocator counting;
    void* p = allocSized(&counting.record, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    static_cast<char*>(p)[0] = 7;
    EXPECT_EQ(counting.lastAllocSize, 17u);
    freeSized(&counting.record, p);
    EXPECT_EQ(counting.lastFreeSize, 17u);
    freeSized(&counting.record, nullptr);
    EXPECT_EQ(counting.frees, 1);
}

TEST(Allocator, ZipReallocCopiesTheSmallerPayload) {
    CountingAllocator counting;
    auto* p = static_cast<unsigned char*>(zipAllocCallback(&counting.record, 100, 1));
    for (int i = 0; i < 100; ++i) p[i] = static_cast<unsigned char>(i);
    auto* q = static_cast<unsigned char*>(zipReallocCallback(&counting.record, p, 40, 1));
    for (int i = 0; i < 40; ++i) ASSERT_EQ(q[i], i);
    auto* r = static_cast<unsigned char*>(zipReallocCallback(&counting.record, q, 100, 1));
    for (int i = 0; i < 40; ++i) ASSERT_EQ(r[i], i);
    EXPECT_EQ(counting.lastFreeSize, 40u + 16u);
    zipFreeCallback(&counting.record, r);
    EXPECT_EQ(counting.allocs, counting.frees);
}

TEST(Hash, Fnv1a64) {
    EXPECT_EQ(fnv1a64("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a64("a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnv1a64("foobar", 6), 0x85944171f73967e8ull);
    static_assert(fnv1a64Text("foobar") == 0x85944171f73967e8ull);
}

TEST(Arena, ZeroSizeAllocationIsAlignedAndDoesNotAdvance) {
    Arena arena;
    arena.init(nullptr, 256);
    void* p = arena.alloc(0, 8);
    ASSERT_NE(arena.first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    void* q = arena.alloc(0, 8);
    EXPECT_EQ(p, q);
    arena.freeAll();
}

TEST(Arena, ResetReusesBlocksWithoutAllocating) {
    CountingAllocator counting;
    Arena arena;
    arena.init(&counting.record, 1024);
    for (int i = 0; i < 100; ++i) std::memset(arena.alloc(100, 8), 0xab, 100);
    int allocsBefore = counting.allocs;
    arena.reset();
    void* p = arena.alloc(500, 16);
    EXPECT_EQ(counting.allocs, allocsBefore);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(p), reinterpret_cast<unsigned char*>(arena.first) + 24 + 8);
    arena.freeAll();
    EXPECT_EQ(counting.frees, counting.allocs);
    EXPECT_EQ(arena.first, nullptr);
}

TEST(Arena, LargeRequestGetsItsOwnBlockAfterCurrent) {
    CountingAllocator counting;
    Arena arena;
    arena.init(&counting.record, 64);
    arena.alloc(10, 8);
    arena.alloc(60, 8);  // second block
    ArenaBlock* second = arena.current;
    arena.reset();
    arena.alloc(10, 8);  // back in the first block
    arena.alloc(1000, 8);
    EXPECT_EQ(arena.current->capacity, 1008u);
    EXPECT_EQ(arena.first->next, arena.current);
    EXPECT_EQ(arena.current->next, second);
    Allocator view;
    arena.asAllocator(&view);
    void* p = view.alloc(view.user, 16, 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    view.free(view.user, p, 16);
    arena.freeAll();
    EXPECT_EQ(counting.frees, counting.allocs);
}

TEST(ArenaDeathTest, BadAlignmentIsFatal) {
    Arena arena;
    arena.init(nullptr, 64);
    EXPECT_DEATH(arena.alloc(8, 3), "assertion failed: align && \\(align & \\(align - 1\\)\\) == 0");
}

}  // namespace
}  // namespace kv
