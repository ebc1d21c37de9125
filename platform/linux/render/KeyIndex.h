#pragma once

#include <cstdint>
#include <cstring>

#include "core/base/Allocator.h"

namespace kv {

// Open-addressed map from a 64-bit key to a 32-bit index into the owner's
// array. There is no single erase: owners that drop entries rebuild it.
struct KeyIndex {
    uint64_t* keys = nullptr;
    uint32_t* values = nullptr;
    uint32_t capacity = 0;  // power of two, or 0
    uint32_t count = 0;
    Allocator* allocator = nullptr;

    static constexpr uint32_t kEmpty = 0xffffffffu;

    static uint64_t mix(uint64_t k) {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdull;
        k ^= k >> 33;
        k *= 0xc4ceb9fe1a85ec53ull;
        return k ^ (k >> 33);
    }

    void init(Allocator* a) {
        *this = {};
        allocator = a ? a : defaultAllocator();
    }

    void free() {
        if (keys) allocator->free(allocator->user, keys, uint64_t(capacity) * sizeof(uint64_t));
        if (values) allocator->free(allocator->user, values, uint64_t(capacity) * sizeof(uint32_t));
        keys = nullptr;
        values = nullptr;
        capacity = count = 0;
    }

    void clear() {
        if (values) std::memset(values, 0xff, sizeof(uint32_t) * capacity);
        count = 0;
    }

    uint32_t find(uint64_t key) const {
        if (!capacity) return kEmpty;
        uint32_t i = uint32_t(mix(key)) & (capacity - 1);
        while (values[i] != kEmpty) {
            if (keys[i] == key) return values[i];
            i = (i + 1) & (capacity - 1);
        }
        return kEmpty;
    }

    // Sets or replaces the key's index.
    void put(uint64_t key, uint32_t value) {
        if ((count + 1) * 4 > capacity * 3) rehash(capacity ? capacity * 2 : 64);
        uint32_t i = uint32_t(mix(key)) & (capacity - 1);
        while (values[i] != kEmpty) {
            if (keys[i] == key) {
                values[i] = value;
                return;
            }
            i = (i + 1) & (capacity - 1);
        }
        keys[i] = key;
        values[i] = value;
        ++count;
    }

    void rehash(uint32_t newCapacity) {
        uint64_t* oldKeys = keys;
        uint32_t* oldValues = values;
        const uint32_t oldCapacity = capacity;
        keys = static_cast<uint64_t*>(allocator->alloc(allocator->user, uint64_t(newCapacity) * 8, 8));
        values = static_cast<uint32_t*>(allocator->alloc(allocator->user, uint64_t(newCapacity) * 4, 4));
        capacity = newCapacity;
        count = 0;
        std::memset(values, 0xff, sizeof(uint32_t) * capacity);
        for (uint32_t i = 0; i < oldCapacity; ++i)
            if (oldValues[i] != kEmpty) put(oldKeys[i], oldValues[i]);
        if (oldKeys) allocator->free(allocator->user, oldKeys, uint64_t(oldCapacity) * 8);
        if (oldValues) allocator->free(allocator->user, oldValues, uint64_t(oldCapacity) * 4);
    }
};

}  // namespace kv
