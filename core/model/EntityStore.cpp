#include "core/model/EntityStore.h"

#include <cstring>
#include <utility>

namespace kv {

namespace {

constexpr uint32_t kChunkAlignment = 16;

// Every column starts each chunk as this one shared block of zeros, and gets
// a chunk of its own only when a slot in it first holds the component. A note
// uses three of the nineteen columns: the other sixteen cost nothing per note,
// while a reader of any column still finds every slot there, reading zero.
// Never written: writes go through ownChunk, which replaces it first.
constexpr uint32_t kLargestComponent = 96;
alignas(16) unsigned char gZeroChunk[kLargestComponent * kColumnChunkElements];


template <class... C>
struct ComponentList {
    static constexpr bool kInBitOrder() {
        uint32_t i = 0;
        bool ok = true;
        ((ok = ok && C::kBit == (1u << i) && sizeof(C) == kComponentSizes[i], ++i), ...);
        return ok && i == kComponentCount;
    }
};
using AllComponents = ComponentList<NoteCore, StringFret, Articulations, Bend, NoteClip, Graces, AutomationPoint,
                                    PointClip, Mods, Ornament, Chord, ChordClip, Lyric, NoteHints, NoteText, Fingering,
                                    Verses, Nudge, TechniqueChoice>;
static_assert(AllComponents::kInBitOrder(), "component types, bits and sizes agree");

// Element address inside an existing chunk, with the size known at compile time.
template <uint32_t I>
inline unsigned char* elementAt(unsigned char* chunk, uint32_t element) {
    return chunk + uint64_t(element) * kComponentSizes[I];
}

// Absent components read as a copy of these zeros, so a get is one fixed-size
// copy per component with no separate clearing pass.
alignas(16) constexpr unsigned char kZeros[96] = {};
static_assert(sizeof kZeros >= sizeof(Verses) && sizeof kZeros >= sizeof(Mods));

template <uint32_t I>
inline void readComponent(const ComponentColumn* columns, uint32_t m, uint32_t chunk, uint32_t element,
                          unsigned char* out) {
    const unsigned char* from = kZeros;
    if (m & (1u << I)) {
        const ComponentColumn& column = columns[I];
        KV_CHECK(chunk < column.chunks.count);
        from = elementAt<I>(column.chunks.data[chunk], element);
    }
    std::memcpy(out + kComponentOffsets[I], from, kComponentSizes[I]);
}

// Every column holds the chunk of every slot ever put, so a reader of any
// column finds the slot there. Absent components are zero in their columns:
// chunks are made zeroed, a put zeroes what the slot's previous put held and
// this one does not, and a destroy zeroes what the slot held. So a put
// touches only the columns of the components it holds or drops: a note does
// not read or write the lines of the sixteen columns it never uses.
template <uint32_t I>
inline void writeComponent(ComponentColumn* columns, uint32_t m, uint32_t old, uint32_t chunk, uint32_t element,
                           const unsigned char* in) {
    ComponentColumn& column = columns[I];
    if (chunk >= column.chunks.count) column.addChunks(chunk + 1);
    if (m & (1u << I))
        std::memcpy(elementAt<I>(column.ownChunk(chunk), element), in + kComponentOffsets[I], kComponentSizes[I]);
    else if ((old & (1u << I)) && column.chunks.data[chunk] != gZeroChunk)
        std::memset(elementAt<I>(column.chunks.data[chunk], element), 0, kComponentSizes[I]);
}

template <uint32_t... I>
void readAll(const ComponentColumn* columns, uint32_t m, uint32_t slot, unsigned char* out,
             std::integer_sequence<uint32_t, I...>) {
    uint32_t chunk = slot >> kColumnChunkShift;
    uint32_t element = slot & (kColumnChunkElements - 1);
    (readComponent<I>(columns, m, chunk, element, out), ...);
}

template <uint32_t... I>
void writeAll(ComponentColumn* columns, uint32_t m, uint32_t old, uint32_t slot, const unsigned char* in,
              std::integer_sequence<uint32_t, I...>) {
    uint32_t chunk = slot >> kColumnChunkShift;
    uint32_t element = slot & (kColumnChunkElements - 1);
    (writeComponent<I>(columns, m, old, chunk, element, in), ...);
}

using ComponentIndices = std::make_integer_sequence<uint32_t, kComponentCount>;

}  // namespace

void ComponentColumn::init(Allocator* allocator, uint32_t size) {
    elementSize = size;
    chunks.init(allocator);
}

void ComponentColumn::free() {
    Allocator* a = allocatorOrDefault(chunks.allocator);
    uint64_t bytes = uint64_t(elementSize) * kColumnChunkElements;
    for (unsigned char* block : chunks)
        if (block != gZeroChunk) a->free(a->user, block, bytes);
    chunks.free();
}

void ComponentColumn::addChunks(uint32_t count) {
    KV_CHECK(elementSize <= kLargestComponent);
    chunks.grow(count);
    while (chunks.count < count) chunks.push(gZeroChunk);
}

unsigned char* ComponentColumn::ownChunkSlow(uint32_t chunk) {
    Allocator* a = allocatorOrDefault(chunks.allocator);
    uint64_t bytes = uint64_t(elementSize) * kColumnChunkElements;
    auto* block = static_cast<unsigned char*>(a->alloc(a->user, bytes, kChunkAlignment));
    KV_CHECK_MSG(block, "memory");
    std::memset(block, 0, bytes);
    chunks.data[chunk] = block;
    return block;
}

bool ComponentColumn::isSharedZeros(uint32_t chunk) const { return chunks.data[chunk] == gZeroChunk; }

void EntityStore::init(Allocator* allocator) {
    pool.init(allocator);
    masks.init(allocator);
    for (uint32_t i = 0; i < kComponentCount; ++i) columns[i].init(allocator, kComponentSizes[i]);
}

void EntityStore::free() {
    for (ComponentColumn& column : columns) column.free();
    masks.free();
    pool.free();
}

namespace {

void coverSlot(Array<uint32_t>& masks, uint32_t index) {
    if (index < masks.count)
        masks.data[index] = 0;
    else if (index == masks.count)
        masks.push(0);
    else
        masks.pushZeroed(index + 1 - masks.count);
}

}  // namespace

uint64_t EntityStore::create() {
    uint64_t id = pool.allocate();
    coverSlot(masks, Handle::of(id).index);
    return id;
}

void EntityStore::restore(uint64_t handle) { coverSlot(masks, pool.restore(handle)); }

void EntityStore::destroy(uint64_t id) {
    KV_CHECK(isAlive(id));
    const uint32_t slot = Handle::of(id).index;
    // A put with nothing clears what the slot held (see writeComponent).
    if (masks[slot]) writeAll(columns, 0, masks[slot], slot, nullptr, ComponentIndices{});
    masks[slot] = 0;
    pool.release(id);
}

void EntityStore::get(uint64_t id, EntitySnapshot* out) const {
    KV_CHECK(isAlive(id));
    uint32_t slot = Handle::of(id).index;
    uint32_t m = masks[slot];
    out->mask = m;
    out->reserved0 = 0;
    out->reserved1 = 0;
    out->reserved2 = 0;
    readAll(columns, m, slot, reinterpret_cast<unsigned char*>(out), ComponentIndices{});
}

void EntityStore::put(uint64_t id, const EntitySnapshot& snapshot) {
    KV_CHECK(isAlive(id));
    uint32_t slot = Handle::of(id).index;
    uint32_t m = snapshot.mask;
    const uint32_t old = masks[slot];
    masks[slot] = m;
    writeAll(columns, m, old, slot, reinterpret_cast<const unsigned char*>(&snapshot), ComponentIndices{});
}

}  // namespace kv
