#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

// A 64-bit handle: low 32 bits the slot index, high 32 bits the generation.
// Generation 0 never belongs to a live handle, so the handle 0 means none.
struct Handle {
    uint32_t index;
    uint32_t gen;

    static Handle of(uint64_t id) { return {static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32)}; }
    uint64_t id() const { return (uint64_t(gen) << 32) | index; }
};

// Slots with generations, so that the handle of a released slot never matches
// a later occupant. Leased slots are reserved for handles issued elsewhere
// (another participant of a shared song) and are never allocated locally.
// The four per-slot arrays always have the same count.
struct HandlePool {
    Array<uint32_t> generations;  // generation of each slot's current or last handle
    Array<uint32_t> counters;     // highest generation ever given in each slot
    Array<uint8_t> alive;
    Array<uint8_t> leased;
    Array<uint32_t> freeList;  // a stack: the last pushed index is taken first
    uint32_t aliveCount;
    uint8_t leasedMode;  // every new slot is leased and local allocation is forbidden

    void init(Allocator* allocator);
    void free();

    uint64_t allocate();
    void release(uint64_t h);
    uint32_t restore(uint64_t handle);

    void grow(uint64_t slotCount, bool leasedSlots);
    void lease(uint32_t first, uint32_t count);
    void unlease(uint32_t first, uint32_t count);
    void leaseAll();
    uint32_t freeCount() const;
    uint32_t setSlotGeneration(uint32_t slot, uint32_t generation, uint32_t counterFloor);

    uint32_t slotCount() const { return alive.count; }

    bool isValid(uint64_t id) const {
        Handle h = Handle::of(id);
        return h.gen != 0 && h.index < alive.count && alive.data[h.index] != 0 && generations.data[h.index] == h.gen;
    }
};

}  // namespace kv
