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
    // The bump within the current block inline; a new block out of line.
    void* alloc(uint64_t size, uint64_t align) {
        if (current && align && (align & (align - 1)) == 0) {
            uintptr_t base = reinterpret_cast<uintptr_t>(current) + sizeof(ArenaBlock);
            uintptr_t candidate = (base + current->used + (align - 1)) & ~uintptr_t(align - 1);
            if (candidate - base <= current->capacity && size <= current->capacity - (candidate - base)) {
                current->used = candidate - base + size;
                return reinterpret_cast<void*>(candidate);
            }
        }
        return allocSlow(size, align);
    }
    void* allocSlow(uint64_t size, uint64_t align);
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
