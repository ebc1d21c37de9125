#include "core/model/EntityStore.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace kv {
namespace {

using Bytes = std::array<unsigned char, sizeof(EntitySnapshot)>;

Bytes bytesOf(const EntitySnapshot& s) {
    Bytes b;
    std::memcpy(b.data(), &s, sizeof s);
    return b;
}

// Fills component i with a non-zero pattern that differs from component to component.
void fillComponent(EntitySnapshot& s, uint32_t i, unsigned seed) {
    auto* p = static_cast<unsigned char*>(s.component(i));
    for (uint32_t k = 0; k < kComponentSizes[i]; ++k) p[k] = static_cast<unsigned char>(((seed + i * 37 + k * 11) % 255) + 1);
}

bool isZero(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

struct StoreTest : testing::Test {
    EntityStore store;
    void SetUp() override { store.init(nullptr); }
    void TearDown() override { store.free(); }
};
using EntityStoreDeathTest = StoreTest;

TEST_F(StoreTest, AllComponentsRoundTrip) {
    uint64_t id = store.create();
    EXPECT_EQ(store.mask(id), 0u);
    EntitySnapshot in{};
    in.mask = ComponentBit::kAll;
    for (uint32_t i = 0; i < kComponentCount; ++i) fillComponent(in, i, 5);
    store.put(id, in);
    EntitySnapshot out;
    std::memset(&out, 0xee, sizeof out);
    store.get(id, &out);
    EXPECT_EQ(bytesOf(out), bytesOf(in));
    EXPECT_EQ(store.mask(id), ComponentBit::kAll);
}

TEST_F(StoreTest, EachComponentAloneLeavesEverythingElseZero) {
    uint64_t id = store.create();
    for (uint32_t i = 0; i < kComponentCount; ++i) {
        // Every component filled, but only bit i set: the others must not be stored.
        EntitySnapshot in;
        std::memset(&in, 0x5a, sizeof in);
        in.mask = 1u << i;
        store.put(id, in);
        EntitySnapshot out;
        store.get(id, &out);
        EntitySnapshot want{};
        want.mask = 1u << i;
        std::memcpy(want.component(i), in.component(i), kComponentSizes[i]);
        EXPECT_EQ(bytesOf(out), bytesOf(want)) << "component " << i;
        for (uint32_t c = 0; c < kComponentCount; ++c) {
            if (c == i) continue;
            const ComponentColumn& column = store.columns[c];
            EXPECT_TRUE(column.chunks.count == 0 || isZero(column.slot(0), kComponentSizes[c])) << i << " " << c;
        }
    }
}

TEST_F(StoreTest, ComponentDroppedByALaterPutIsZeroInItsColumn) {
    uint64_t id = store.create();
    EntitySnapshot s{};
    s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kGraces;
    s.noteCore.length = 960;
    s.graces.count = 1;
    s.graces.notes[0] = {-120, 60, 2, 5, 90, GraceFlag::kLegato};
    store.put(id, s);
    s.mask &= ~ComponentBit::kGraces;
    store.put(id, s);
    EXPECT_TRUE(isZero(store.column<Graces>().slot(Handle::of(id).index), sizeof(Graces)));
    EntitySnapshot out;
    store.get(id, &out);
    EXPECT_FALSE(out.has(ComponentBit::kGraces));
    EXPECT_TRUE(out.has(ComponentBit::kNoteCore | ComponentBit::kNoteClip));
    EXPECT_TRUE(isZero(&out.graces, sizeof out.graces));
    EXPECT_EQ(out.noteCore.length, 960);
}

TEST_F(StoreTest, RevivedSlotReadsEmptyUntilItsNextPut) {
    uint64_t id = store.create();
    EntitySnapshot s{};
    s.mask = ComponentBit::kChord | ComponentBit::kChordClip;
    s.chord.setName("Am7");
    s.chordClip.clip = 12;
    store.put(id, s);
    store.destroy(id);
    EXPECT_FALSE(store.isAlive(id));
    store.restore(id);
    EXPECT_EQ(store.mask(id), 0u);
    EntitySnapshot out;
    store.get(id, &out);
    EXPECT_TRUE(isZero(&out, sizeof out));
    uint64_t again = store.create();
    EXPECT_NE(Handle::of(again).index, Handle::of(id).index);
    EXPECT_EQ(store.mask(again), 0u);
}

TEST_F(StoreTest, SecondChunkIsMadeByTheFirstPutOfSlot4096) {
    std::vector<uint64_t> ids;
    for (uint32_t i = 0; i <= kColumnChunkElements; ++i) ids.push_back(store.create());
    ASSERT_EQ(Handle::of(ids.back()).index, 4096u);
    EXPECT_EQ(store.columns[0].chunks.count, 0u);
    EntitySnapshot s{};
    s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
    s.noteCore.start = 7;
    store.put(ids[4095], s);
    void* first = store.columns[0].slot(0);
    // A put writes every column of its slot, zeros for the absent components,
    // so every column holds the slot's chunk, whatever the snapshot holds.
    for (const ComponentColumn& c : store.columns) EXPECT_EQ(c.chunks.count, 1u) << &c - store.columns;
    s.noteCore.start = 8;
    store.put(ids[4096], s);
    for (const ComponentColumn& c : store.columns) {
        const uint32_t i = uint32_t(&c - store.columns);
        ASSERT_EQ(c.chunks.count, 2u) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c.chunks.data[1]) % 16, 0u) << i;
        if (!(s.mask & (1u << i))) {
            // Absent components read as zeros straight from their columns.
            EXPECT_TRUE(isZero(c.slot(4096), kComponentSizes[i])) << i;
            EXPECT_TRUE(isZero(c.slot(4095), kComponentSizes[i])) << i;
        }
    }
    EXPECT_EQ(store.columns[0].slot(0), first);
    EXPECT_EQ(static_cast<NoteCore*>(store.column<NoteCore>().slot(4096))->start, 8);
    EXPECT_EQ(static_cast<NoteCore*>(store.column<NoteCore>().slot(4095))->start, 7);
    EntitySnapshot out;
    store.get(ids[4096], &out);
    EXPECT_EQ(out.noteCore.start, 8);
    // A direct write far ahead makes every chunk up to its own, zeroed.
    ComponentColumn& nudges = store.column<Nudge>();
    void* far = nudges.slotForWrite(3 * kColumnChunkElements + 1);
    EXPECT_EQ(nudges.chunks.count, 4u);
    EXPECT_EQ(far, nudges.slot(3 * kColumnChunkElements + 1));
    EXPECT_TRUE(isZero(nudges.chunks.data[2], sizeof(Nudge) * kColumnChunkElements));
}

// Snapshots of one kind only (notes, then chords, then automation points):
// a reader that scans a column the snapshots never held still finds every
// slot, zero.
TEST_F(StoreTest, ColumnsOfAbsentComponentsReadZeroForEveryWrittenSlot) {
    const uint32_t masks[] = {
        ComponentBit::kNoteCore | ComponentBit::kNoteClip,
        ComponentBit::kChord | ComponentBit::kChordClip,
        ComponentBit::kAutomationPoint | ComponentBit::kPointClip,
    };
    for (uint32_t mask : masks) {
        EntityStore only;
        only.init(nullptr);
        EntitySnapshot s{};
        s.mask = mask;
        uint64_t last = 0;
        for (uint32_t i = 0; i < 3; ++i) only.put(last = only.create(), s);
        for (uint32_t c = 0; c < kComponentCount; ++c)
            EXPECT_TRUE(isZero(only.columns[c].slot(Handle::of(last).index), kComponentSizes[c])) << mask << " " << c;
        only.free();
    }
}

// A slot that lived before, with every component, and is brought back with
// fewer: the columns of the components it no longer holds read zero.
TEST_F(StoreTest, ASlotsEarlierLifeLeavesNothingInItsColumns) {
    struct Case {
        const char* what;
        bool restore;  // the same handle again, else a new one in the same slot
    };
    for (const Case& c : {Case{"restored", true}, Case{"made anew", false}}) {
        EntityStore s;
        s.init(nullptr);
        const uint64_t first = s.create();
        EntitySnapshot all{};
        all.mask = ComponentBit::kAll;
        for (uint32_t i = 0; i < kComponentCount; ++i) fillComponent(all, i, 3);
        s.put(first, all);
        s.destroy(first);
        uint64_t again = first;
        if (c.restore)
            s.restore(first);
        else
            again = s.create();
        ASSERT_EQ(Handle::of(again).index, Handle::of(first).index) << c.what;
        EntitySnapshot one{};
        one.mask = ComponentBit::kNoteCore;
        one.noteCore.start = 5;
        s.put(again, one);
        for (uint32_t i = 1; i < kComponentCount; ++i)
            EXPECT_TRUE(isZero(s.columns[i].slot(Handle::of(again).index), kComponentSizes[i])) << c.what << " " << i;
        EntitySnapshot out;
        s.get(again, &out);
        EXPECT_EQ(bytesOf(out), bytesOf(one)) << c.what;
        s.free();
    }
}

// Tracks every block and the size it is freed with.
struct TrackingAllocator {
    Allocator record{};
    std::map<void*, uint64_t> live;
    bool sizeMismatch = false;
    uint64_t failSize = 0;  // allocations of exactly this size fail

    TrackingAllocator() {
        record.user = this;
        record.alloc = [](void* u, uint64_t size, uint64_t align) -> void* {
            auto* self = static_cast<TrackingAllocator*>(u);
            if (size == self->failSize) return nullptr;
            void* p = defaultAlloc(nullptr, size, align);
            self->live[p] = size;
            return p;
        };
        record.free = [](void* u, void* p, uint64_t size) {
            auto* self = static_cast<TrackingAllocator*>(u);
            auto it = self->live.find(p);
            if (it == self->live.end() || it->second != size) self->sizeMismatch = true;
            if (it != self->live.end()) self->live.erase(it);
            defaultFree(nullptr, p, size);
        };
    }
};

TEST(EntityStore, FreeGivesBackEveryBlockWithItsSize) {
    TrackingAllocator tracking;
    EntityStore store;
    store.init(&tracking.record);
    EntitySnapshot s{};
    s.mask = ComponentBit::kAll;
    for (uint32_t i = 0; i < 9000; ++i) store.put(store.create(), s);
    EXPECT_GT(tracking.live.size(), 19u * 3);
    store.free();
    EXPECT_TRUE(tracking.live.empty());
    EXPECT_FALSE(tracking.sizeMismatch);
}

TEST_F(EntityStoreDeathTest, DeadHandlesAndMissingChunksAreFatal) {
    uint64_t id = store.create();
    store.destroy(id);
    EntitySnapshot s{};
    EXPECT_DEATH(store.get(id, &s), "assertion failed: isAlive\\(id\\)\n");
    EXPECT_DEATH(store.put(id, s), "assertion failed: isAlive\\(id\\)\n");
    EXPECT_DEATH(store.mask(id), "assertion failed: isAlive\\(id\\)\n");
    EXPECT_DEATH(store.destroy(id), "assertion failed: isAlive\\(id\\)\n");
    EXPECT_DEATH(store.destroy(0), "assertion failed: isAlive\\(id\\)\n");
    EXPECT_DEATH(store.column<Lyric>().slot(0), "assertion failed: chunk < chunks\\.count\n");
}

TEST(ComponentColumnDeathTest, FailedChunkAllocationIsFatal) {
    TrackingAllocator tracking;
    tracking.failSize = uint64_t(sizeof(Mods)) * kColumnChunkElements;
    EntityStore store;
    store.init(&tracking.record);
    uint64_t id = store.create();
    EntitySnapshot s{};
    store.put(id, s);  // holds no mods: their column reads the shared zeros
    EXPECT_TRUE(isZero(store.column<Mods>().slot(Handle::of(id).index), sizeof(Mods)));
    s.mask = ComponentBit::kMods;
    EXPECT_DEATH(store.put(id, s), "assertion failed: memory\n");
    store.free();
}

// A slot that gains a component after its column's chunk was made by another
// slot, or loses one and gains it again, reads back only what it was given.
TEST(EntityStore, ComponentsGainedLaterReadBackClean) {
    EntityStore store;
    store.init(nullptr);
    uint64_t a = store.create(), b = store.create();
    EntitySnapshot s{};
    s.mask = ComponentBit::kNoteCore;
    store.put(a, s);
    s.mask = ComponentBit::kNoteCore | ComponentBit::kLyric;
    s.lyric.text[0] = 'x';
    store.put(b, s);
    s.mask = ComponentBit::kNoteCore;
    store.put(b, s);  // drops the lyric: its bytes are cleared
    EXPECT_EQ(store.column<Lyric>().chunks.count, 1u);
    EntitySnapshot out;
    store.get(b, &out);
    EXPECT_EQ(out.lyric.text[0], 0);
    EXPECT_TRUE(isZero(store.column<Lyric>().slot(Handle::of(b).index), sizeof(Lyric)));
    EXPECT_TRUE(isZero(store.column<Lyric>().slot(Handle::of(a).index), sizeof(Lyric)));
    store.free();
}

// Random create, put, get, destroy and restore against a plain map of expected images.
TEST(EntityStore, BehavesLikeAMapOfSnapshots) {
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        EntityStore store;
        store.init(nullptr);
        std::map<uint64_t, Bytes> model;
        std::vector<uint64_t> dead;
        std::set<uint64_t> issued;
        std::map<uint32_t, uint64_t> slotOwner;

        auto pickLive = [&]() {
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            return it->first;
        };
        for (int step = 0; step < 30000; ++step) {
            unsigned op = rng() % 100;
            // Grow past the first chunk early on, then churn.
            if (step < 6000) op = op % 2 ? 0 : op;
            if (op < 30 || model.empty()) {
                uint64_t id = store.create();
                ASSERT_TRUE(issued.insert(id).second) << "handle issued twice";
                ASSERT_EQ(slotOwner.count(Handle::of(id).index), 0u);
                slotOwner[Handle::of(id).index] = id;
                model[id] = Bytes{};
            } else if (op < 60) {
                uint64_t id = pickLive();
                EntitySnapshot s;
                for (size_t k = 0; k < sizeof s; ++k) reinterpret_cast<unsigned char*>(&s)[k] = rng() & 0xff;
                s.mask = rng() & ComponentBit::kAll;
                if (rng() % 50 == 0) s.mask |= 0x80000;  // an unknown bit is kept in the mask
                EntitySnapshot want{};
                want.mask = s.mask;
                for (uint32_t i = 0; i < kComponentCount; ++i)
                    if (s.mask & (1u << i)) std::memcpy(want.component(i), s.component(i), kComponentSizes[i]);
                store.put(id, s);
                model[id] = bytesOf(want);
            } else if (op < 75) {
                uint64_t id = pickLive();
                EntitySnapshot out;
                store.get(id, &out);
                ASSERT_EQ(bytesOf(out), model[id]);
                ASSERT_EQ(store.mask(id), out.mask);
            } else if (op < 90) {
                uint64_t id = pickLive();
                store.destroy(id);
                ASSERT_FALSE(store.isAlive(id));
                model.erase(id);
                slotOwner.erase(Handle::of(id).index);
                dead.push_back(id);
            } else if (!dead.empty()) {
                size_t at = rng() % dead.size();
                uint64_t id = dead[at];
                if (slotOwner.count(Handle::of(id).index)) continue;
                dead.erase(dead.begin() + at);
                store.restore(id);
                slotOwner[Handle::of(id).index] = id;
                model[id] = Bytes{};
            }
            ASSERT_EQ(store.pool.aliveCount, model.size());
        }
        for (const auto& [id, bytes] : model) {
            EntitySnapshot out;
            store.get(id, &out);
            ASSERT_EQ(bytesOf(out), bytes);
        }
        for (uint64_t id : dead) ASSERT_FALSE(store.isAlive(id));
        EXPECT_GT(store.pool.slotCount(), kColumnChunkElements);
        store.free();
    }
}

}  // namespace
}  // namespace kv
