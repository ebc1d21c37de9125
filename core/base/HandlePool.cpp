#include "core/base/HandlePool.h"

#include <cstring>

namespace kv {

namespace {

// A slot whose counter reached the top cannot give a fresh generation any more
// (the next one would wrap to 0, the "no handle" generation), so it is retired.
constexpr uint32_t kLastGeneration = UINT32_MAX;

uint32_t maxOf(uint32_t a, uint32_t b) { return a > b ? a : b; }

}  // namespace

void HandlePool::init(Allocator* allocator) {
    generations.init(allocator);
    counters.init(allocator);
    alive.init(allocator);
    leased.init(allocator);
    freeList.init(allocator);
    aliveCount = 0;
    leasedMode = 0;
}

void HandlePool::free() {
    generations.free();
    counters.free();
    alive.free();
    leased.free();
    freeList.free();
    aliveCount = 0;
    leasedMode = 0;
}

uint64_t HandlePool::allocate() {
    uint32_t count = alive.count;
    while (freeList.count > 0) {
        uint32_t i = freeList.data[--freeList.count];
        KV_CHECK(i < count);
        // Stale entries (restored, leased or retired since they were pushed) are dropped.
        if (alive.data[i] || leased.data[i] || counters.data[i] == kLastGeneration) continue;
        uint32_t gen = ++counters.data[i];
        generations.data[i] = gen;
        alive.data[i] = 1;
        ++aliveCount;
        return Handle{i, gen}.id();
    }
    KV_CHECK_MSG(!leasedMode, "!leased");
    // A new slot, not leased, taken at once with generation 1.
    generations.push(1);
    counters.push(1);
    alive.push(1);
    leased.push(0);
    ++aliveCount;
    return Handle{count, 1}.id();
}

void HandlePool::release(uint64_t h) {
    KV_CHECK(isValid(h));
    uint32_t index = Handle::of(h).index;
    alive.data[index] = 0;
    if (!leased.data[index]) freeList.push(index);
    --aliveCount;
}

uint32_t HandlePool::restore(uint64_t handle) {
    Handle h = Handle::of(handle);
    KV_CHECK(h.gen != 0);
    grow(uint64_t(h.index) + 1, false);
    KV_CHECK(!alive[h.index]);
    alive.data[h.index] = 1;
    generations.data[h.index] = h.gen;
    counters.data[h.index] = maxOf(counters.data[h.index], h.gen);
    ++aliveCount;
    return h.index;
}

void HandlePool::grow(uint64_t slotCount, bool leasedSlots) {
    if (slotCount <= alive.count) return;
    // Reserve first so that a count beyond 32 bits fails as a growth failure.
    generations.grow(slotCount);
    counters.grow(slotCount);
    alive.grow(slotCount);
    leased.grow(slotCount);
    uint32_t added = static_cast<uint32_t>(slotCount - alive.count);
    generations.pushZeroed(added);
    counters.pushZeroed(added);
    alive.pushZeroed(added);
    uint8_t* flags = leased.pushZeroed(added);
    if (leasedSlots || leasedMode) std::memset(flags, 1, added);
}

void HandlePool::lease(uint32_t first, uint32_t count) {
    uint64_t end = uint64_t(first) + count;
    grow(end, true);
    for (uint64_t j = first; j < end; ++j) {
        uint32_t i = static_cast<uint32_t>(j);
        KV_CHECK(!alive[i]);
        leased.data[i] = 1;
    }
}

void HandlePool::unlease(uint32_t first, uint32_t count) {
    uint64_t end = uint64_t(first) + count;
    KV_CHECK_MSG(end <= alive.count, "first + count <= alive.count");
    for (uint64_t j = first; j < end; ++j) {
        uint32_t i = static_cast<uint32_t>(j);
        if (leased.data[i] && !alive.data[i]) {
            leased.data[i] = 0;
            freeList.push(i);
        }
    }
}

void HandlePool::leaseAll() {
    leasedMode = 1;
    if (leased.count) std::memset(leased.data, 1, leased.count);
    freeList.clear();
}

uint32_t HandlePool::freeCount() const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < alive.count; ++i) n += (alive.data[i] | leased.data[i]) == 0;
    return n;
}

uint32_t HandlePool::setSlotGeneration(uint32_t slot, uint32_t generation, uint32_t counterFloor) {
    grow(uint64_t(slot) + 1, true);
    if (!alive.data[slot]) generations.data[slot] = generation;
    counters.data[slot] = maxOf(maxOf(counters.data[slot], counterFloor), generations.data[slot]);
    return slot;
}

}  // namespace kv
