#include "core/base/Arena.h"

#include "core/base/Check.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kv {

namespace {
constexpr uint64_t kHeader = sizeof(ArenaBlock);

unsigned char* dataOf(ArenaBlock* b) { return reinterpret_cast<unsigned char*>(b) + kHeader; }

void arenaFreeNothing(void*, void*, uint64_t) {}

// A block of many megabytes is filled front to back; large pages spare the
// thousands of small page faults its first pass would take.
void adviseLargePages(void* block, uint64_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uint64_t kLargePage = uint64_t(2) << 20;
    if (bytes < 4 * kLargePage) return;
    uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~uintptr_t(kLargePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}
}  // namespace

void Arena::init(Allocator* a, uint64_t blockSizeBytes) {
    allocator = allocatorOrDefault(a);
    first = nullptr;
    current = nullptr;
    blockSize = blockSizeBytes;
}

void* Arena::allocSlow(uint64_t size, uint64_t align) {
    KV_CHECK(align && (align & (align - 1)) == 0);
    if (!allocator) allocator = defaultAllocator();
    for (;;) {
        if (current) {
            uintptr_t base = reinterpret_cast<uintptr_t>(dataOf(current));
            uintptr_t candidate = (base + current->used + (align - 1)) & ~uintptr_t(align - 1);
            if (candidate - base <= current->capacity && size <= current->capacity - (candidate - base)) {
                current->used = candidate - base + size;
                return reinterpret_cast<void*>(candidate);
            }
            ArenaBlock* kept = current->next;
            if (kept && kept->capacity >= size + align) {
                current = kept;
                current->used = 0;
                continue;
            }
        }
        uint64_t capacity = blockSize > size + align ? blockSize : size + align;
        KV_CHECK_MSG(capacity >= size && capacity + kHeader > capacity, "block");
        auto* block = static_cast<ArenaBlock*>(allocator->alloc(allocator->user, capacity + kHeader, 16));
        KV_CHECK_MSG(block, "block");
        adviseLargePages(block, capacity + kHeader);
        block->next = nullptr;
        block->capacity = capacity;
        block->used = 0;
        if (current) {
            block->next = current->next;
            current->next = block;
        } else {
            first = block;
        }
        current = block;
    }
}

void Arena::reset() {
    for (ArenaBlock* b = first; b; b = b->next) b->used = 0;
    current = first;
}

void Arena::freeAll() {
    ArenaBlock* b = first;
    while (b) {
        ArenaBlock* next = b->next;
        allocator->free(allocator->user, b, b->capacity + kHeader);
        b = next;
    }
    first = nullptr;
    current = nullptr;
}

void* arenaAllocCallback(void* user, uint64_t size, uint64_t align) {
    return static_cast<Arena*>(user)->alloc(size, align);
}

Allocator* Arena::asAllocator(Allocator* out) {
    out->alloc = arenaAllocCallback;
    out->free = arenaFreeNothing;
    out->user = this;
    out->resize = nullptr;
    return out;
}

}  // namespace kv
