#include "core/audio/engine/SpscRing.h"

#include <atomic>
#include <cstring>

#include "core/base/Check.h"

namespace kv {
void SpscRing::init(Allocator* a, uint32_t slotBytes, uint32_t capacityPow2) {
    KV_CHECK_MSG((capacityPow2 ^ (capacityPow2 - 1)) > capacityPow2 - 1, "capacityPow2 && (capacityPow2 & (capacityPow2 - 1)) == 0");
    allocator = allocatorOrDefault(a);
    slotSize = slotBytes;
    capacity = capacityPow2;
    slots = static_cast<uint8_t*>(allocator->alloc(allocator->user, uint64_t(slotBytes) * capacityPow2, 16));
    KV_CHECK(slots);
    read = 0;
    write = 0;
}

void SpscRing::free() {
    if (slots) allocator->free(allocator->user, slots, uint64_t(slotSize) * capacity);
    slots = nullptr;
}

// The producer publishes `write` only after the record is in place; the
// consumer publishes `read` only after the record is copied out, so a slot is
// never overwritten while it is still being read.
bool SpscRing::push(const void* item) {
    uint32_t w = write;  // only this thread writes it
    uint32_t r = std::atomic_ref<uint32_t>(read).load(std::memory_order_acquire);
    if (w - r == capacity) return false;
    std::memcpy(slots + uint64_t(w & (capacity - 1)) * slotSize, item, slotSize);
    std::atomic_ref<uint32_t>(write).store(w + 1, std::memory_order_release);
    return true;
}

bool SpscRing::pop(void* out) {
    uint32_t r = read;  // only this thread writes it
    uint32_t w = std::atomic_ref<uint32_t>(write).load(std::memory_order_acquire);
    if (r == w) return false;
    std::memcpy(out, slots + uint64_t(r & (capacity - 1)) * slotSize, slotSize);
    std::atomic_ref<uint32_t>(read).store(r + 1, std::memory_order_release);
    return true;
}

}  // namespace kv
