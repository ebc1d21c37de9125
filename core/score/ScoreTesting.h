#pragma once

// An allocator for the tests of score records: counts calls, live blocks and
// bytes, and checks every block comes back with the size it was made with.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "core/base/Allocator.h"

namespace kv {

struct CountingAllocator {
    Allocator record{};
    int allocs = 0;
    int frees = 0;
    std::map<void*, uint64_t> live;

    CountingAllocator() {
        record.user = this;
        record.alloc = [](void* u, uint64_t size, uint64_t align) -> void* {
            auto* self = static_cast<CountingAllocator*>(u);
            void* p = defaultAlloc(nullptr, size, align);
            ++self->allocs;
            self->live[p] = size;
            return p;
        };
        record.free = [](void* u, void* p, uint64_t size) {
            auto* self = static_cast<CountingAllocator*>(u);
            ++self->frees;
            auto it = self->live.find(p);
            EXPECT_NE(it, self->live.end()) << "freed a block it did not make";
            if (it != self->live.end()) {
                EXPECT_EQ(it->second, size) << "freed with another size";
                self->live.erase(it);
            }
            defaultFree(nullptr, p, size);
        };
    }
    ~CountingAllocator() { EXPECT_TRUE(live.empty()) << live.size() << " blocks never freed"; }
    CountingAllocator(const CountingAllocator&) = delete;
    CountingAllocator& operator=(const CountingAllocator&) = delete;
};

}  // namespace kv
