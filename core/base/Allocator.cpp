#include "core/base/Allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kv {

namespace {

struct DefaultState {
    Allocator record;
    std::atomic<uint64_t> bytesInUse{0};
    std::atomic<uint64_t> liveBlocks{0};
    std::atomic<uint64_t> totalAllocations{0};
};

// The C heap serves every block below the large size and keeps the pages it
// frees, as the large blocks are kept: left to itself it maps blocks of a few
// hundred KiB afresh on each request and gives its free top back at every
// chance, so a task done again (a song opened, a file imported) takes
// thousands of page faults and cleared pages. Its own limits grow only after
// some large block has gone back to it, which the kept blocks prevent.
void tuneCHeap();

DefaultState& defaultState() {
    // Created once under the runtime's thread-safe static initialisation and never destroyed.
    static DefaultState* state = [] {
        tuneCHeap();
        auto* s = new DefaultState;
        s->record.alloc = defaultAlloc;
        s->record.free = defaultFree;
        s->record.user = &s->record;
        s->record.resize = defaultResize;
        return s;
    }();
    return *state;
}

constexpr uint64_t kSizedHeader = 16;

// Blocks this large (a big undo step's changes, a long song's tables) are
// asked for in whole 2 MiB pages, so that the system maps them in large
// pages: filling fresh memory then costs one fault per 2 MiB, not per 4 KiB.
constexpr uint64_t kLargePage = uint64_t(2) << 20;
constexpr uint64_t kLargeBlock = 4 * kLargePage;

// Large blocks come in sizes a quarter of a power of two apart, so that a
// block freed can serve a later request of a near size.
uint64_t largeClass(uint64_t rounded) {
    uint64_t top = kLargePage;
    while (top <= rounded / 2) top *= 2;
    const uint64_t quarter = top / 4;
    return (rounded + quarter - 1) / quarter * quarter;
}

// Size of a large block asked for with `size` bytes and an alignment of at
// most 2 MiB; a block asked with more alignment is at least as big.
uint64_t largeSize(uint64_t size) { return largeClass((size + kLargePage - 1) & ~(kLargePage - 1)); }

// Bytes counted in use for a block given back with `size`: a large block
// counts its whole size class, so that a caller may free it with the size a
// resize answered, or with that rounded down to its whole elements.
uint64_t heldSize(uint64_t size) { return size >= kLargeBlock ? largeSize(size) : size; }

// A few large blocks freed lately are kept, their pages in place, for the
// next request of their size: a big undo step, a long song's tables or a
// batch's scratch arrays, made again, then fill memory already touched
// instead of taking a fault and a cleared page from the system every 4 KiB
// (or 2 MiB). Bounded, so a peak does not stay held for long: the oldest go
// first. Off under AddressSanitizer, which must see every block freed.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepFreedBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kKeepFreedBlocks = false;
#else
constexpr bool kKeepFreedBlocks = true;
#endif
#else
constexpr bool kKeepFreedBlocks = true;
#endif

struct KeptBlocks {
    static constexpr uint32_t kMost = 8;
    static constexpr uint64_t kMostBytes = uint64_t(512) << 20;
    std::mutex lock;
    void* blocks[kMost] = {};
    uint64_t sizes[kMost] = {};
    uint32_t count = 0;
    uint64_t bytes = 0;

    // A block of that size whose address meets the alignment: one grown by
    // the C runtime's realloc may sit anywhere.
    void* take(uint64_t size, uint64_t alignment) {
        std::lock_guard<std::mutex> held(lock);
        for (uint32_t i = count; i-- > 0;)
            if (sizes[i] == size && reinterpret_cast<uintptr_t>(blocks[i]) % alignment == 0) {
                void* p = blocks[i];
                bytes -= size;
                --count;
                for (uint32_t j = i; j < count; ++j) {
                    blocks[j] = blocks[j + 1];
                    sizes[j] = sizes[j + 1];
                }
                return p;
            }
        return nullptr;
    }
    // The largest block kept of at least size and at most most bytes whose
    // address meets the alignment, with its size in *taken; null when none
    // fits. Largest, since a block that is growing will likely grow again.
    void* takeAtLeast(uint64_t size, uint64_t most, uint64_t alignment, uint64_t* taken) {
        std::lock_guard<std::mutex> held(lock);
        uint32_t best = count;
        for (uint32_t i = 0; i < count; ++i)
            if (sizes[i] >= size && sizes[i] <= most && reinterpret_cast<uintptr_t>(blocks[i]) % alignment == 0 &&
                (best == count || sizes[i] > sizes[best]))
                best = i;
        if (best == count) return nullptr;
        void* p = blocks[best];
        *taken = sizes[best];
        bytes -= sizes[best];
        --count;
        for (uint32_t j = best; j < count; ++j) {
            blocks[j] = blocks[j + 1];
            sizes[j] = sizes[j + 1];
        }
        return p;
    }
    // Gives every block kept back to the C runtime.
    void releaseAll() {
        void* out[kMost];
        uint32_t outCount = 0;
        {
            std::lock_guard<std::mutex> held(lock);
            for (uint32_t i = 0; i < count; ++i) out[outCount++] = blocks[i];
            count = 0;
            bytes = 0;
        }
        for (uint32_t i = 0; i < outCount; ++i) std::free(out[i]);
    }
    // Keeps the block, or answers false when it is too big to keep.
    bool keep(void* p, uint64_t size) {
        if (size > kMostBytes / 2) return false;  // a peak this big is given back
        void* out[kMost];
        uint32_t outCount = 0;
        {
            std::lock_guard<std::mutex> held(lock);
            while (count && (count == kMost || bytes + size > kMostBytes)) {
                out[outCount++] = blocks[0];
                bytes -= sizes[0];
                --count;
                for (uint32_t j = 0; j < count; ++j) {
                    blocks[j] = blocks[j + 1];
                    sizes[j] = sizes[j + 1];
                }
            }
            blocks[count] = p;
            sizes[count] = size;
            ++count;
            bytes += size;
        }
        for (uint32_t i = 0; i < outCount; ++i) std::free(out[i]);
        return true;
    }
};

KeptBlocks& keptBlocks() {
    static KeptBlocks* kept = new KeptBlocks;  // never destroyed, like the default state
    return *kept;
}

void tuneCHeap() {
#if defined(__GLIBC__)
    if (!kKeepFreedBlocks) return;
    mallopt(M_MMAP_THRESHOLD, int(kLargeBlock));
    mallopt(M_TRIM_THRESHOLD, int(2 * kLargeBlock));
#endif
}

}  // namespace

Allocator* defaultAllocator() { return &defaultState().record; }

void* defaultAlloc(void*, uint64_t size, uint64_t alignment) {
    if (alignment < 9) alignment = 8;
    uint64_t rounded = (size + alignment - 1) & ~(alignment - 1);
    if (rounded < size || rounded > (uint64_t(1) << 62)) return nullptr;  // overflow, or more than any system has
    if (rounded == 0) rounded = alignment;
    const bool large = rounded >= kLargeBlock;
    void* p = nullptr;
    if (large) {
        // A request for more than 2 MiB alignment never takes a kept block.
        if (kKeepFreedBlocks && alignment <= kLargePage) p = keptBlocks().take(largeSize(size), alignment);
        if (alignment < kLargePage) alignment = kLargePage;
        rounded = largeClass((rounded + kLargePage - 1) & ~(kLargePage - 1));
    }
    if (!p) {
        p = std::aligned_alloc(alignment, rounded);
        if (!p) return nullptr;
        if (large) madvise(p, rounded, MADV_HUGEPAGE);  // a hint; refused on systems without large pages
    }
    DefaultState& s = defaultState();
    s.bytesInUse.fetch_add(heldSize(size), std::memory_order_relaxed);
    s.liveBlocks.fetch_add(1, std::memory_order_relaxed);
    s.totalAllocations.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void defaultFree(void*, void* pointer, uint64_t size) {
    // A block asked for with this size holds at least largeSize(size) bytes,
    // whatever alignment it was asked with.
    if (!(kKeepFreedBlocks && pointer && size >= kLargeBlock && keptBlocks().keep(pointer, largeSize(size))))
        std::free(pointer);
    DefaultState& s = defaultState();
    s.liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    s.bytesInUse.fetch_sub(heldSize(size), std::memory_order_relaxed);
}

void* defaultResize(void* user, void* pointer, uint64_t oldSize, uint64_t* newSize, uint64_t alignment) {
    const uint64_t asked = *newSize;
    const bool oldLarge = pointer && oldSize >= kLargeBlock;
    const bool bigAsked = asked >= kLargeBlock;
    // A large block already holds its whole size class: shrinking to another
    // large size, or growing within the class, keeps it where it is.
    if (oldLarge && bigAsked && asked <= largeSize(oldSize) && alignment <= kLargePage &&
        reinterpret_cast<uintptr_t>(pointer) % alignment == 0) {
        *newSize = largeSize(oldSize);  // counted whole already
        return pointer;
    }
    // A block growing past the large-block size (the writer's text, a
    // table) moves into a larger block freed lately when one is kept: its
    // pages are already in place, and the whole of it is answered so that
    // the next few doublings cost nothing.
    if (kKeepFreedBlocks && bigAsked && asked > oldSize && alignment <= kLargePage) {
        uint64_t whole = 0;
        if (void* kept = keptBlocks().takeAtLeast(largeSize(asked), 4 * largeSize(asked), alignment, &whole)) {
            if (pointer) {
                std::memcpy(kept, pointer, oldSize);
                defaultFree(user, pointer, oldSize);
            }
            DefaultState& s = defaultState();
            s.bytesInUse.fetch_add(whole, std::memory_order_relaxed);
            s.liveBlocks.fetch_add(1, std::memory_order_relaxed);
            s.totalAllocations.fetch_add(1, std::memory_order_relaxed);
            *newSize = whole;
            return kept;
        }
    }
    // Otherwise the C runtime's realloc, which keeps no more than its own
    // alignment, grows a large block by remapping its pages instead of
    // copying them. A large block given back is taken to hold its whole
    // size class and may be kept: it is made that big. A large block never
    // shrinks below the large size where it lies, so that it can be kept.
    if (pointer && asked != 0 && alignment <= alignof(std::max_align_t) && !(oldLarge && !bigAsked)) {
        const uint64_t whole = bigAsked ? largeSize(asked) : asked;
        void* p = std::realloc(pointer, whole);
        if (!p) return nullptr;
        if (bigAsked) {
            uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
            uintptr_t end = (reinterpret_cast<uintptr_t>(p) + whole) & ~uintptr_t(kLargePage - 1);
            if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
        }
        DefaultState& s = defaultState();
        s.bytesInUse.fetch_add(whole - heldSize(oldSize), std::memory_order_relaxed);  // wraps correctly when shrinking
        s.totalAllocations.fetch_add(1, std::memory_order_relaxed);
        *newSize = whole;
        return p;
    }
    const uint64_t whole = bigAsked && alignment <= kLargePage ? largeSize(asked) : asked;
    void* fresh = defaultAlloc(user, whole, alignment);
    if (!fresh) return nullptr;
    if (pointer) {
        std::memcpy(fresh, pointer, oldSize < asked ? oldSize : asked);
        defaultFree(user, pointer, oldSize);
    }
    *newSize = whole;
    return fresh;
}

void* allocatorResize(Allocator* allocator, void* pointer, uint64_t oldSize, uint64_t* newSize, uint64_t alignment) {
    allocator = allocatorOrDefault(allocator);
    if (allocator->resize) return allocator->resize(allocator->user, pointer, oldSize, newSize, alignment);
    void* fresh = allocator->alloc(allocator->user, *newSize, alignment);
    if (fresh && pointer) {
        std::memcpy(fresh, pointer, oldSize < *newSize ? oldSize : *newSize);
        allocator->free(allocator->user, pointer, oldSize);
    }
    return fresh;
}

void defaultAllocatorReleaseKept() {
    if (kKeepFreedBlocks) keptBlocks().releaseAll();
#if defined(__GLIBC__)
    if (kKeepFreedBlocks) malloc_trim(0);  // and the free pages the C heap holds
#endif
}

AllocatorStats defaultAllocatorStats() {
    DefaultState& s = defaultState();
    return {s.bytesInUse.load(std::memory_order_relaxed), s.liveBlocks.load(std::memory_order_relaxed),
            s.totalAllocations.load(std::memory_order_relaxed)};
}

void* allocCopy(Allocator* allocator, const void* bytes, uint64_t size, uint64_t alignment) {
    allocator = allocatorOrDefault(allocator);
    void* copy = allocator->alloc(allocator->user, size, alignment);
    if (copy && size) std::memcpy(copy, bytes, size);
    return copy;
}

void* allocSized(Allocator* allocator, uint64_t n) {
    allocator = allocatorOrDefault(allocator);
    if (n == 0) n = 1;
    uint64_t total = n + kSizedHeader;
    if (total < n) return nullptr;
    auto* block = static_cast<unsigned char*>(allocator->alloc(allocator->user, total, 16));
    if (!block) return nullptr;
    std::memcpy(block, &total, sizeof total);
    std::memset(block + 8, 0, 8);
    return block + kSizedHeader;
}

void freeSized(Allocator* allocator, void* payload) {
    if (!payload) return;
    allocator = allocatorOrDefault(allocator);
    unsigned char* block = static_cast<unsigned char*>(payload) - kSizedHeader;
    uint64_t total;
    std::memcpy(&total, block, sizeof total);
    allocator->free(allocator->user, block, total);
}

static uint64_t sizedPayloadSize(void* payload) {
    uint64_t total;
    std::memcpy(&total, static_cast<unsigned char*>(payload) - kSizedHeader, sizeof total);
    return total - kSizedHeader;
}

void* zipAllocCallback(void* opaque, unsigned items, unsigned size) {
    return allocSized(static_cast<Allocator*>(opaque), uint64_t(items) * uint64_t(size));
}

void* zipReallocCallback(void* opaque, void* p, uint64_t items, uint64_t size) {
    auto* allocator = static_cast<Allocator*>(opaque);
    if (size != 0 && items > UINT64_MAX / size) return nullptr;
    uint64_t n = items * size;
    void* fresh = allocSized(allocator, n);
    if (!fresh) return nullptr;
    if (p) {
        uint64_t old = sizedPayloadSize(p);
        std::memcpy(fresh, p, old < n ? old : n);
        freeSized(allocator, p);
    }
    return fresh;
}

void zipFreeCallback(void* opaque, void* p) { freeSized(static_cast<Allocator*>(opaque), p); }

}  // namespace kv
