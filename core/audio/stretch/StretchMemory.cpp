#include "core/audio/stretch/StretchMemory.h"

#include <cstring>

#include "core/base/Check.h"

namespace kv {

float* stretchFloats(Allocator* allocator, uint64_t count) {
    if (count == 0) return nullptr;
    void* p = allocator->alloc(allocator->user, count * sizeof(float), 32);
    KV_CHECK_MSG(p, "out of memory building the time stretcher");
    std::memset(p, 0, count * sizeof(float));
    return static_cast<float*>(p);
}

void stretchFree(Allocator* allocator, float* floats, uint64_t count) {
    if (floats) allocator->free(allocator->user, floats, count * sizeof(float));
}

}  // namespace kv

namespace kv {

void* stretchBytes(Allocator* allocator, uint64_t bytes) {
    if (bytes == 0) return nullptr;
    void* p = allocator->alloc(allocator->user, bytes, 32);
    KV_CHECK_MSG(p, "out of memory building the time stretcher");
    std::memset(p, 0, bytes);
    return p;
}

void stretchFreeBytes(Allocator* allocator, void* block, uint64_t bytes) {
    if (block) allocator->free(allocator->user, block, bytes);
}

}  // namespace kv
