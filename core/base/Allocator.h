#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

// Every core object is made over an explicit allocator and frees through it.
// `free` receives the size that was asked of `alloc` for the block.
struct Allocator {
    void* (*alloc)(void* user, uint64_t size, uint64_t alignment);
    void (*free)(void* user, void* pointer, uint64_t size);
    void* user;
    // Optional: the block of oldSize bytes at pointer made at least *newSize
    // bytes, keeping its first bytes; null when memory ran out (the old block
    // then stays). *newSize may come back larger: the block's whole size,
    // which the caller may use and frees with (one keeping whole elements
    // may free with it rounded down to its element size). Lets a heap grow
    // a block where it lies, or into a larger block it holds ready. Null
    // means allocate, copy and free (see allocatorResize).
    void* (*resize)(void* user, void* pointer, uint64_t oldSize, uint64_t* newSize, uint64_t alignment) = nullptr;
};

// Process-wide allocator over the C runtime's aligned heap; thread-safe.
Allocator* defaultAllocator();
void* defaultAlloc(void* user, uint64_t size, uint64_t alignment);
void defaultFree(void* user, void* pointer, uint64_t size);
void* defaultResize(void* user, void* pointer, uint64_t oldSize, uint64_t* newSize, uint64_t alignment);

// Resizes through the allocator's own resize, or allocates, copies and frees
// when it has none. A null pointer is a fresh allocation. *newSize is the
// size asked and, on return, the size the block holds (and is freed with).
void* allocatorResize(Allocator* allocator, void* pointer, uint64_t oldSize, uint64_t* newSize, uint64_t alignment);

// Gives the large blocks kept for reuse and the C heap's free pages back to
// the system: for a process going idle, or one measuring what a task adds to
// its memory.
void defaultAllocatorReleaseKept();

struct AllocatorStats {
    uint64_t bytesInUse;
    uint64_t liveBlocks;
    uint64_t totalAllocations;
};
AllocatorStats defaultAllocatorStats();

// A null allocator means the default one.
inline Allocator* allocatorOrDefault(Allocator* a) { return a ? a : defaultAllocator(); }

// A block of size bytes from the allocator holding a copy of bytes; null
// when memory ran out. The caller frees it with the same size.
void* allocCopy(Allocator* allocator, const void* bytes, uint64_t size, uint64_t alignment);

// Blocks that remember their size in a 16-byte header in front of the payload.
void* allocSized(Allocator* allocator, uint64_t n);
void freeSized(Allocator* allocator, void* payload);

// Adapters binding zlib-style callbacks (opaque = Allocator*) to sized blocks.
void* zipAllocCallback(void* opaque, unsigned items, unsigned size);
void* zipReallocCallback(void* opaque, void* p, uint64_t items, uint64_t size);
void zipFreeCallback(void* opaque, void* p);

}  // namespace kv
