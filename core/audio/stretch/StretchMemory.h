#pragma once

#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

// Zeroed float arrays for the stretcher's tables; running out of memory while
// a stretcher is built is fatal. A count of 0 gives null.
float* stretchFloats(Allocator* allocator, uint64_t count);
void stretchFree(Allocator* allocator, float* floats, uint64_t count);

}  // namespace kv

namespace kv {

// Zeroed bytes for the stretcher's records, fatal when memory ran out.
void* stretchBytes(Allocator* allocator, uint64_t bytes);
void stretchFreeBytes(Allocator* allocator, void* block, uint64_t bytes);

}  // namespace kv
