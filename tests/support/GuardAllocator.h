#pragma once

// Test support: an allocator that records any use while it is armed, so a
// test can prove that a process or render call never allocates or frees.

#include <atomic>

#include "core/base/Allocator.h"

namespace kv {

struct GuardAllocator {
    Allocator record;
    std::atomic<bool> armed{false};
    std::atomic<uint64_t> usesWhileArmed{0};
    uint64_t defaultAllocationsAtArm = 0;

    static void* alloc(void* user, uint64_t size, uint64_t alignment) {
        auto* self = static_cast<GuardAllocator*>(user);
        if (self->armed) {
            self->usesWhileArmed++;
            return nullptr;  // fail the allocation, as the audio thread must never need one
        }
        return defaultAlloc(nullptr, size, alignment);
    }
    static void free(void* user, void* p, uint64_t size) {
        auto* self = static_cast<GuardAllocator*>(user);
        if (self->armed) self->usesWhileArmed++;
        defaultFree(nullptr, p, size);
    }

    GuardAllocator() { record = {alloc, free, this}; }
    Allocator* get() { return &record; }

    // Between arm and disarm neither this allocator nor the default one may be used.
    void arm() {
        defaultAllocationsAtArm = defaultAllocatorStats().totalAllocations;
        armed = true;
    }
    // Answers the number of allocator uses seen while armed (0 is the goal).
    uint64_t disarm() {
        armed = false;
        return usesWhileArmed.exchange(0) + (defaultAllocatorStats().totalAllocations - defaultAllocationsAtArm);
    }
};

}  // namespace kv
