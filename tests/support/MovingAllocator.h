#pragma once

// Test support: an allocator with a resize that always moves the block and
// spoils the old one, over the default heap. It checks that every block
// goes back with the size it was last given, so a test can show that growth
// through a resize loses nothing and leaks nothing.

#include <cstdint>
#include <cstring>
#include <map>

#include "core/base/Allocator.h"

namespace kv {

struct MovingAllocator {
    Allocator record{alloc, release, this, move};
    std::map<void*, uint64_t> live;
    bool sizesMatched = true;
    int resizes = 0;

    static void* alloc(void* user, uint64_t size, uint64_t alignment) {
        void* p = defaultAlloc(nullptr, size, alignment);
        if (p) static_cast<MovingAllocator*>(user)->live[p] = size;
        return p;
    }
    static void release(void* user, void* pointer, uint64_t size) {
        auto* self = static_cast<MovingAllocator*>(user);
        auto it = self->live.find(pointer);
        self->sizesMatched &= it != self->live.end() && it->second == size;
        if (it != self->live.end()) self->live.erase(it);
        defaultFree(nullptr, pointer, size);
    }
    static void* move(void* user, void* pointer, uint64_t oldSize, uint64_t* newSize, uint64_t alignment) {
        ++static_cast<MovingAllocator*>(user)->resizes;
        void* q = alloc(user, *newSize, alignment);
        if (q && pointer) {
            std::memcpy(q, pointer, oldSize < *newSize ? oldSize : *newSize);
            std::memset(pointer, 0xEE, oldSize);
            release(user, pointer, oldSize);
        }
        return q;
    }
};

}  // namespace kv
