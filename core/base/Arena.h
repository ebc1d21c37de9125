#pragma once

#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

// Header at the start of each arena block; the data follows directly.
struct ArenaBlock {
    ArenaBlock* next;
    uint64_t capacity;
    uint64_t used;
};
static_assert(sizeof(ArenaBlock) == 24);

// Bump allocator over chained blocks. Reset keeps the blocks for reuse.
struct Arena {
    Allocator* allocator = nullptr;
    ArenaBlock* first = nullptr;
    ArenaBlock* current = nullptr;
    uint64_t blockSize = 0;

    void init(Allocator* a, uint64_t blockSizeBytes);
    void* alloc(uint64_t size, uint64_t align);
    void reset();
    void freeAll();
    Allocator* asAllocator(Allocator* out);

    template <class T>
    T* make(uint32_t n = 1) {
        return static_cast<T*>(alloc(uint64_t(sizeof(T)) * n, alignof(T)));
    }
};

void* arenaAllocCallback(void* user, uint64_t size, uint64_t align);

}  // namespace kv
