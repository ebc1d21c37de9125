#pragma once

#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

// Lock-free queue of fixed-size records between exactly one producer thread
// and one consumer thread. Both counters run free and wrap at 2^32; since the
// capacity is a power of two the slot of index i is i & (capacity - 1).
// push and pop never allocate, lock or wait: they run on the audio thread.
struct SpscRing {
    uint8_t* slots;       // slotSize * capacity bytes, 16-byte aligned; null before init and after free
    uint32_t slotSize;    // bytes per record
    uint32_t capacity;    // slots, a power of two
    Allocator* allocator; // the allocator that made slots
    uint32_t read;        // records popped; written only by the consumer
    uint32_t write;       // records pushed; written only by the producer

    // Null allocator = the default one. A capacity that is not a power of two,
    // or an allocator that fails, ends the process (our callers pass constants).
    void init(Allocator* a, uint32_t slotBytes, uint32_t capacityPow2);
    void free();

    // Producer only: false (nothing copied) when full.
    bool push(const void* item);
    // Consumer only: false (output untouched) when empty.
    bool pop(void* out);
};

}  // namespace kv
