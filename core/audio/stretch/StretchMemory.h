#pragma once

#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

// Zeroed float arrays for the stretcher's tables; running out of memory while
// a stretcher is built is fatal. A count of 0 gives null.
float* stretchFloats(Allocator* allocator, uint64_t count);
void stretchFree(Allocator* allocator, float* floats, uint64_t count);

}  // namespace kv
