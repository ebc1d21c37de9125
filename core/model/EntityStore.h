#pragma once

#include <bit>
#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/base/Check.h"
#include "core/base/HandlePool.h"
#include "core/model/Components.h"

namespace kv {

constexpr uint32_t kColumnChunkShift = 12;
constexpr uint32_t kColumnChunkElements = 1u << kColumnChunkShift;

// One component's storage in chunks of 4096 elements. A chunk no slot has
// held the component in yet is a shared, read-only block of zeros; once
// written, a chunk never moves, so addresses of elements a slot holds stay
// valid while the store lives.
struct ComponentColumn {
    uint32_t elementSize;
    Array<unsigned char*> chunks;  // blocks of elementSize * 4096 bytes, 16-aligned, zero when made

    void init(Allocator* allocator, uint32_t size);
    void free();

    // Adds zeroed chunks up to the slot's one and makes its chunk writable.
    void* slotForWrite(uint32_t i) {
        uint32_t chunk = i >> kColumnChunkShift;
        if (chunk >= chunks.count) addChunks(chunk + 1);
        return ownChunk(chunk) + uint64_t(i & (kColumnChunkElements - 1)) * elementSize;
    }

    // The chunk, given a block of its own first if it still is the shared zeros.
    unsigned char* ownChunk(uint32_t chunk) {
        return isSharedZeros(chunk) ? ownChunkSlow(chunk) : chunks.data[chunk];
    }
    bool isSharedZeros(uint32_t chunk) const;

    void* slot(uint32_t i) const {
        uint32_t chunk = i >> kColumnChunkShift;
        KV_CHECK(chunk < chunks.count);
        return chunks.data[chunk] + uint64_t(i & (kColumnChunkElements - 1)) * elementSize;
    }

    // Grows the chunk list to `count` chunks, reading zero.
    void addChunks(uint32_t count);

private:
    unsigned char* ownChunkSlow(uint32_t chunk);
};

// Per slot of the handle pool: the component mask and one column per component.
struct EntityStore {
    HandlePool pool;
    Array<uint32_t> masks;  // 0 for a slot without a live entity
    ComponentColumn columns[kComponentCount];

    void init(Allocator* allocator);
    void free();

    uint64_t create();
    void restore(uint64_t handle);
    void destroy(uint64_t id);

    void get(uint64_t id, EntitySnapshot* out) const;
    void put(uint64_t id, const EntitySnapshot& snapshot);

    bool isAlive(uint64_t id) const { return pool.isValid(id); }

    uint32_t mask(uint64_t id) const {
        KV_CHECK(isAlive(id));
        return masks[Handle::of(id).index];
    }

    // One component of a live entity whose mask holds it.
    template <class C>
    const C& component(uint64_t id) const {
        return *static_cast<const C*>(column<C>().slot(Handle::of(id).index));
    }

    // The column of one component type, for scans and single-field reads.
    template <class C>
    ComponentColumn& column() {
        return columns[std::countr_zero(C::kBit)];
    }
    template <class C>
    const ComponentColumn& column() const {
        return columns[std::countr_zero(C::kBit)];
    }
};

}  // namespace kv
