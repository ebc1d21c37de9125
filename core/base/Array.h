#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/base/Allocator.h"
#include "core/base/Check.h"

namespace kv {

// Growable checked array of plain elements. Elements move by byte copies and
// are never constructed or destroyed one by one; every index is checked and a
// failed growth is fatal. Zero-initialised plus an allocator is a valid empty array.
template <class T>
struct Array {
    static_assert(std::is_trivially_copyable_v<T>, "Array holds plain records only");

    T* data = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    Allocator* allocator = nullptr;

    void init(Allocator* a) {
        data = nullptr;
        count = 0;
        capacity = 0;
        allocator = allocatorOrDefault(a);
    }

    // Reserve room for at least n elements; capacity doubles from 8.
    void grow(uint64_t n) {
        if (capacity >= n) return;
        growSlow(n);
    }

    // Room for at least n elements, by the allocator's resize when it has
    // one, which may grow a large block where it lies (remapping its pages)
    // or into a larger block it holds ready, instead of copying it into
    // fresh pages. The capacity becomes n, or all the whole elements of the
    // larger block answered.
    void growInPlace(uint64_t n) {
        if (capacity >= n) return;
        KV_CHECK_MSG(n <= UINT32_MAX, "grown");
        if (!allocator) allocator = defaultAllocator();
        uint64_t bytes = n * sizeof(T);
        void* block = allocatorResize(allocator, data, uint64_t(capacity) * sizeof(T), &bytes, alignof(T));
        KV_CHECK_MSG(block, "grown");
        uint64_t whole = bytes / sizeof(T);
        data = static_cast<T*>(block);
        capacity = static_cast<uint32_t>(whole < UINT32_MAX ? whole : UINT32_MAX);
    }

    void push(const T& value) {
        if (count == capacity) {
            T copy = value;  // value may live inside this array
            growSlow(uint64_t(count) + 1);
            data[count++] = copy;
            return;
        }
        data[count++] = value;
    }

    // Append n elements copied from items, which may be elements of this array.
    void pushMany(const T* items, uint32_t n) {
        if (n == 0) return;
        if (uint64_t(count) + n > capacity) {
            const bool inside = data && items >= data && items < data + count;
            const uint64_t from = inside ? uint64_t(items - data) : 0;
            growSlow(uint64_t(count) + n);
            if (inside) items = data + from;  // the old block is gone; its elements were copied
        }
        std::memmove(static_cast<void*>(data + count), items, sizeof(T) * n);
        count += n;
    }

    // Add n zeroed elements at the end and answer the first of them.
    T* pushZeroed(uint32_t n) {
        grow(uint64_t(count) + n);
        T* first = data + count;
        if (n) std::memset(static_cast<void*>(first), 0, sizeof(T) * n);
        count += n;
        return first;
    }

    void insert(uint32_t at, const T& value) {
        KV_CHECK(at <= count);
        T copy = value;  // value may live inside this array
        grow(uint64_t(count) + 1);
        std::memmove(static_cast<void*>(data + at + 1), data + at, sizeof(T) * (count - at));
        data[at] = copy;
        ++count;
    }

    void remove(uint32_t at) {
        KV_CHECK(at < count);
        std::memmove(static_cast<void*>(data + at), data + at + 1, sizeof(T) * (count - at - 1));
        --count;
    }

    T pop() {
        KV_CHECK(count > 0);
        return data[--count];
    }

    T& at(uint32_t i) {
        KV_CHECK(i < count);
        return data[i];
    }
    const T& at(uint32_t i) const {
        KV_CHECK(i < count);
        return data[i];
    }
    T& operator[](uint32_t i) { return at(i); }
    const T& operator[](uint32_t i) const { return at(i); }

    void clear() { count = 0; }

    void free() {
        if (data) {
            Allocator* a = allocatorOrDefault(allocator);
            a->free(a->user, data, uint64_t(capacity) * sizeof(T));
        }
        data = nullptr;
        count = 0;
        capacity = 0;
    }

    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }

private:
    void growSlow(uint64_t n) {
        uint64_t next = capacity ? uint64_t(capacity) * 2 : 8;
        while (next < n) next *= 2;
        KV_CHECK_MSG(next <= UINT32_MAX, "grown");
        if (!allocator) allocator = defaultAllocator();
        if (data && allocator->resize) {
            // A big table then grows where it lies: its pages are remapped,
            // not copied into fresh ones that must each be faulted in again.
            growInPlace(next);
            return;
        }
        T* block = static_cast<T*>(allocator->alloc(allocator->user, next * sizeof(T), alignof(T)));
        KV_CHECK_MSG(block, "grown");
        if (count) std::memcpy(static_cast<void*>(block), data, sizeof(T) * count);
        if (data) allocator->free(allocator->user, data, uint64_t(capacity) * sizeof(T));
        data = block;
        capacity = static_cast<uint32_t>(next);
    }
};

}  // namespace kv
