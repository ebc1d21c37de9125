#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/base/Allocator.h"

namespace kv {
namespace {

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

}  // namespace
}  // namespace kv
