#include "core/audio/engine/SpscRing.h"

#include <gtest/gtest.h>

#include "tests/support/GuardAllocator.h"

#include <cstring>
#include <thread>

namespace kv {
namespace {

struct Record {
    uint64_t sequence;
    uint64_t check;  // derived from sequence, so a torn or stale copy shows
    uint32_t pad[2];
};

uint64_t checkOf(uint64_t s) { return s * 0x9E3779B97F4A7C15ull ^ 0x5555; }

struct CountingAllocator {
    Allocator record;
    uint64_t lastSize = 0;
    uint64_t lastAlignment = 0;
    static void* alloc(void* user, uint64_t size, uint64_t alignment) {
        auto* self = static_cast<CountingAllocator*>(user);
        self->lastSize = size;
        self->lastAlignment = alignment;
        return defaultAlloc(nullptr, size, alignment);
    }
    static void free(void*, void* p, uint64_t size) { defaultFree(nullptr, p, size); }
    CountingAllocator() { record = {alloc, free, this}; }
};

TEST(SpscRing, AllocatesSlotSizeTimesCapacityAligned) {
    CountingAllocator counting;
    SpscRing ring{};
    ring.init(&counting.record, 48, 256);
    EXPECT_EQ(counting.lastSize, 12288u);
    EXPECT_EQ(counting.lastAlignment, 16u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ring.slots) % 16, 0u);
    ring.free();
    ring.free();  // twice is harmless
    EXPECT_EQ(ring.slots, nullptr);
}

TEST(SpscRingDeathTest, CapacityMustBeAPowerOfTwo) {
    for (uint32_t bad : {0u, 3u, 48u}) {
        SpscRing ring{};
        EXPECT_DEATH(ring.init(nullptr, 8, bad),
                     "SpscRing.cpp:10: assertion failed: capacityPow2 && \\(capacityPow2 & \\(capacityPow2 - 1\\)\\) == 0")
            << bad;
    }
}

// Fills and drains rings of several capacities with counters started at
// several points, the last ones just below the 2^32 wrap.
TEST(SpscRing, FullAndEmptyAcrossTheWrap) {
    struct Case {
        uint32_t capacity;
        uint32_t start;
    };
    const Case cases[] = {{1, 0}, {4, 0}, {8, 0xFFFFFFFEu}, {1, 0xFFFFFFFFu}, {16, 0xFFFFFFF0u}};
    for (const Case& c : cases) {
        SpscRing ring{};
        ring.init(nullptr, sizeof(Record), c.capacity);
        ring.read = ring.write = c.start;
        uint64_t pushed = 0, popped = 0;
        GuardAllocator guard;
        guard.arm();  // push and pop run on the audio thread
        for (int round = 0; round < 5; ++round) {
            for (uint32_t i = 0; i < c.capacity; ++i) {
                Record r{pushed, checkOf(pushed), {}};
                ASSERT_TRUE(ring.push(&r));
                ++pushed;
            }
            Record extra{999, 999, {}};
            EXPECT_FALSE(ring.push(&extra)) << "full ring took a record, capacity " << c.capacity;
            // One pop makes room for exactly one push.
            Record out{};
            ASSERT_TRUE(ring.pop(&out));
            EXPECT_EQ(out.sequence, popped++);
            Record again{pushed, checkOf(pushed), {}};
            ASSERT_TRUE(ring.push(&again));
            ++pushed;
            EXPECT_FALSE(ring.push(&extra));
            while (ring.pop(&out)) {
                EXPECT_EQ(out.sequence, popped);
                EXPECT_EQ(out.check, checkOf(popped));
                ++popped;
            }
            EXPECT_EQ(popped, pushed);
            Record untouched;
            std::memset(&untouched, 0xAB, sizeof untouched);
            EXPECT_FALSE(ring.pop(&untouched));
            EXPECT_EQ(untouched.sequence, 0xABABABABABABABABull) << "empty pop wrote the output";
        }
        EXPECT_EQ(guard.disarm(), 0u);
        ring.free();
    }
}

// One producer and one consumer thread exchange millions of records through a
// small ring, so it runs full and empty many times and both counters wrap.
TEST(SpscRing, TwoThreadStress) {
    constexpr uint64_t kRecords = 2'000'000;
    SpscRing ring{};
    ring.init(nullptr, sizeof(Record), 64);
    ring.read = ring.write = 0xFFFFFFFFu - 1000;
    uint64_t fullSeen = 0;
    std::thread producer([&] {
        for (uint64_t s = 0; s < kRecords;) {
            Record r{s, checkOf(s), {uint32_t(s), uint32_t(~s)}};
            if (ring.push(&r)) {
                ++s;
            } else {
                ++fullSeen;
                std::this_thread::yield();
            }
        }
    });
    uint64_t expected = 0, emptySeen = 0, bad = 0;
    while (expected < kRecords) {
        Record out;
        if (!ring.pop(&out)) {
            ++emptySeen;
            std::this_thread::yield();
            continue;
        }
        if (out.sequence != expected || out.check != checkOf(expected) || out.pad[0] != uint32_t(expected) ||
            out.pad[1] != uint32_t(~expected))
            ++bad;
        ++expected;
    }
    producer.join();
    EXPECT_EQ(bad, 0u);
    Record none;
    EXPECT_FALSE(ring.pop(&none));
    EXPECT_EQ(uint32_t(ring.write - ring.read), 0u);
    EXPECT_LT(ring.write, 0xFFFFFFFFu - 1000) << "counters did not wrap";
    // Both sides had to wait at some point, or the test showed nothing about full and empty.
    EXPECT_GT(fullSeen + emptySeen, 0u);
    ring.free();
}

}  // namespace
}  // namespace kv
