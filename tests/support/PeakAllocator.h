#pragma once

// Test support: an allocator that tracks the bytes held at once, so a test
// can show that hostile input costs bounded memory and that all is given back.

#include <algorithm>
#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

struct PeakAllocator {
    Allocator record{alloc, release, this};
    uint64_t live = 0;
    uint64_t peak = 0;

    static void* alloc(void* user, uint64_t size, uint64_t alignment) {
        auto* self = static_cast<PeakAllocator*>(user);
        self->live += size;
        self->peak = std::max(self->peak, self->live);
        return defaultAlloc(nullptr, size, alignment);
    }
    static void release(void* user, void* pointer, uint64_t size) {
        static_cast<PeakAllocator*>(user)->live -= size;
        defaultFree(nullptr, pointer, size);
    }
};

}  // namespace kv
