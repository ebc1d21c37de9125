#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/edit/EditTesting.h"
#include "core/model/DocumentTesting.h"
#include "tests/support/MovingAllocator.h"

// The History's batch recording against its definition: the same changes
// recorded one call after another. Two songs are built alike; the steps
// they record must hold the same changes, byte for byte, and undo and redo
// must bring back the same songs.

namespace kv {
namespace {

struct Twin : EditFixture {
    uint32_t clips[2] = {};

    Twin() {
        const uint32_t track = d.addStringTrack("Gtr", 0);
        const uint32_t voice = d.addVoice(track);
        for (uint32_t& c : clips) {
            c = d.addClip(track, 7680);
            d.addPlacement(voice, c, 0);
        }
    }
};

void expectSameStep(const HistoryStep& a, const HistoryStep& b) {
    ASSERT_EQ(a.changes.count, b.changes.count);
    for (uint32_t i = 0; i < a.changes.count; ++i)
        EXPECT_EQ(std::memcmp(&a.changes.data[i], &b.changes.data[i], sizeof(HistoryChange)), 0) << "change " << i;
}

EntitySnapshot noteAt(uint32_t clip, int64_t start, uint8_t string, int8_t fret) {
    EntitySnapshot s;
    s.clear();
    s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kStringFret;
    s.noteCore = NoteCore{start, 240, 90, 0, 0, {}};
    s.noteClip.clip = int32_t(clip);
    s.stringFret.string = string;
    s.stringFret.fret = fret;
    return s;
}

TEST(HistoryBatches, EntitiesRecordLikeOneCallAfterAnother) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Twin batch, single;
        std::vector<uint64_t> ids;
        const uint32_t n = 2 + rng() % 300;
        ids.resize(n);
        batch.d.newEntityIds(ids.data(), n);
        std::vector<uint64_t> same(n);
        single.d.newEntityIds(same.data(), n);
        ASSERT_EQ(ids, same);
        std::vector<EntitySnapshot> notes;
        for (uint32_t i = 0; i < n; ++i)
            notes.push_back(noteAt(batch.clips[rng() % 2], int64_t(rng() % 16) * 240, uint8_t(rng() % 6),
                                   int8_t(rng() % 12)));
        // A paste, then some of the notes changed or moved, then deleted.
        for (int round = 0; round < 3; ++round) {
            std::vector<uint64_t> some = ids;
            std::vector<EntitySnapshot> next = notes;
            if (round == 1) {
                some.resize(n / 2);
                next.resize(n / 2);
                for (EntitySnapshot& s : next) s.noteCore.start = int64_t(rng() % 16) * 240;
            }
            const bool deleting = round == 2;
            batch.e.history.begin("Batch");
            batch.e.history.recordEntities(&batch.d, some.data(), deleting ? nullptr : next.data(), uint32_t(some.size()));
            batch.e.history.end();
            single.e.history.begin("Batch");
            for (size_t i = 0; i < some.size(); ++i)
                single.e.history.recordEntity(&single.d, some[i], deleting ? nullptr : &next[i]);
            single.e.history.end();
            ASSERT_EQ(batch.e.history.undoStack.count, single.e.history.undoStack.count);
            expectSameStep(batch.e.history.undoStack.data[batch.e.history.undoStack.count - 1],
                           single.e.history.undoStack.data[single.e.history.undoStack.count - 1]);
            EXPECT_EQ(batch.d.contentHash(), single.d.contentHash());
        }
        // Undo all and redo all on the batch's song comes back to the same songs.
        const SongState end = captureSong(batch.d);
        while (batch.e.history.undo(&batch.d)) {}
        while (single.e.history.undo(&single.d)) {}
        EXPECT_TRUE(captureSong(batch.d) == captureSong(single.d));
        while (batch.e.history.redo(&batch.d)) {}
        EXPECT_TRUE(captureSong(batch.d) == end);
    }
}

TEST(HistoryBatches, RowsRecordLikeOneCallAfterAnother) {
    std::mt19937 rng(9);
    Twin batch, single;
    std::vector<Marker> markers;
    for (int i = 0; i < 120; ++i) {
        Marker m{};
        m.id = batch.d.takeNextId();
        ASSERT_EQ(single.d.takeNextId(), m.id);
        m.tick = int64_t(rng() % 40) * 480;
        Marker::setName(m, "M");
        markers.push_back(m);
    }
    const SongState start = captureSong(batch.d);
    // New rows, then the same keys again (replaced), then half deleted in a
    // random order with one key twice and one unknown.
    for (int round = 0; round < 3; ++round) {
        if (round == 1)
            for (Marker& m : markers) m.tick = int64_t(rng() % 40) * 480;
        std::vector<int32_t> keys;
        for (const Marker& m : markers) keys.push_back(int32_t(m.id));
        std::shuffle(keys.begin(), keys.end(), rng);
        keys.resize(keys.size() / 2);
        keys.push_back(keys[0]);
        keys.push_back(999999);
        batch.e.history.begin("Batch");
        single.e.history.begin("Batch");
        if (round < 2) {
            batch.e.history.setRows(&batch.d, kRecordMarker, markers.data(), uint32_t(markers.size()));
            for (const Marker& m : markers) single.e.history.setRow(&single.d, kRecordMarker, int32_t(m.id), &m);
        } else {
            batch.e.history.deleteRows(&batch.d, kRecordMarker, keys.data(), uint32_t(keys.size()));
            for (int32_t k : keys) single.e.history.setRow(&single.d, kRecordMarker, k, nullptr);
        }
        batch.e.history.end();
        single.e.history.end();
        ASSERT_EQ(batch.e.history.undoStack.count, uint32_t(round + 1));
        expectSameStep(batch.e.history.undoStack.data[round], single.e.history.undoStack.data[round]);
        EXPECT_TRUE(captureSong(batch.d) == captureSong(single.d));
    }
    // Undo brings every deleted row back to its old place.
    while (batch.e.history.undo(&batch.d)) {}
    EXPECT_TRUE(captureSong(batch.d) == start);
}

// With no step open, a batch is one unnamed step; with slurs in the song,
// each note is looked at as it leaves its clip.
TEST(HistoryBatches, OneStepAndSlurUpkeep) {
    Twin t;
    std::vector<uint64_t> ids(3);
    t.d.newEntityIds(ids.data(), 3);
    const EntitySnapshot notes[] = {noteAt(t.clips[0], 0, 0, 1), noteAt(t.clips[0], 480, 0, 2),
                                    noteAt(t.clips[0], 960, 0, 3)};
    t.e.history.recordEntities(&t.d, ids.data(), notes, 3);
    ASSERT_EQ(t.e.history.undoStack.count, 1u);
    EXPECT_EQ(t.e.history.undoStack.data[0].changes.count, 3u);
    const Slur slur{t.d.takeNextId(), t.clips[0], ids[0], ids[2], 0, 0, {}};
    putRow(&t.d, kRecordSlur, slur);
    const uint64_t gone[] = {ids[2]};
    t.e.history.recordEntities(&t.d, gone, nullptr, 1);
    ASSERT_NE(t.d.slurById(slur.id), nullptr);
    EXPECT_EQ(t.d.slurById(slur.id)->to, ids[1]);
}

// A step past the size from which its change array grows fourfold, where
// it lies: recorded over an allocator whose resize moves every block, it
// keeps each change in order with its images, and undo and redo write them.
TEST(HistoryBigSteps, GrowWhereTheyLieKeepingEveryChange) {
    Twin t;
    MovingAllocator moving;
    t.e.history.free();
    t.e.history.init(&moving.record);
    const uint32_t n = 20000;
    std::vector<uint64_t> ids(n);
    std::vector<EntitySnapshot> notes;
    t.d.newEntityIds(ids.data(), n);
    for (uint32_t i = 0; i < n; ++i) notes.push_back(noteAt(t.clips[i % 2], int64_t(i / 2) * 240, uint8_t(i % 6), 3));
    t.d.putEntities(ids.data(), notes.data(), n, nullptr, nullptr);
    t.e.history.begin("Velocity");
    for (uint32_t i = 0; i < n; ++i) {
        EntitySnapshot s = notes[i];
        s.noteCore.velocity = uint8_t(1 + i % 127);
        t.e.history.recordEntity(&t.d, ids[i], &s);
    }
    t.e.history.end();
    EXPECT_GT(moving.resizes, 0);
    ASSERT_EQ(t.e.history.undoStack.count, 1u);
    const HistoryStep& step = t.e.history.undoStack.data[0];
    uint32_t changed = 0;
    for (uint32_t i = 0; i < n; ++i) changed += 1 + i % 127 != 90;  // 90 is no change
    ASSERT_EQ(step.changes.count, changed);
    uint32_t at = 0;
    bool same = true;
    for (uint32_t i = 0; i < n; ++i) {
        if (1 + i % 127 == 90) continue;
        const HistoryChange& c = step.changes.data[at++];
        EntitySnapshot before, after;
        std::memcpy(&before, c.before, sizeof before);
        std::memcpy(&after, c.after, sizeof after);
        same &= c.entityId == ids[i] && before.noteCore.velocity == 90 && after.noteCore.velocity == 1 + i % 127;
    }
    EXPECT_TRUE(same);
    ASSERT_TRUE(t.e.history.undo(&t.d));
    EntitySnapshot s;
    bool undone = true;
    for (uint32_t i = 0; i < n; ++i) {
        t.d.entities.get(ids[i], &s);
        undone &= s.noteCore.velocity == 90;
    }
    EXPECT_TRUE(undone);
    ASSERT_TRUE(t.e.history.redo(&t.d));
    bool redone = true;
    for (uint32_t i = 0; i < n; ++i) {
        t.d.entities.get(ids[i], &s);
        redone &= s.noteCore.velocity == 1 + i % 127;
    }
    EXPECT_TRUE(redone);
    t.e.history.free();
    EXPECT_TRUE(moving.live.empty());
    EXPECT_TRUE(moving.sizesMatched);
    t.e.history.init(nullptr);
}

}  // namespace
}  // namespace kv
