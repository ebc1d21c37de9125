#pragma once

#include <algorithm>
#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

// Whether no value comes twice among the n values: a sorted copy over the
// allocator, O(n log n).
template <class T>
bool allDistinct(Allocator* allocator, const T* values, uint32_t n) {
    Array<T> sorted;
    sorted.init(allocator);
    sorted.pushMany(values, n);
    std::sort(sorted.begin(), sorted.end());
    bool distinct = true;
    for (uint32_t i = 1; distinct && i < n; ++i) distinct = sorted.data[i] != sorted.data[i - 1];
    sorted.free();
    return distinct;
}

}  // namespace kv
