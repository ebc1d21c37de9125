#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/edit/EditTesting.h"

// The History finds the change to merge with through an index; here a plain
// model of the coalescing rule, scanning the step and removing changes that
// come to nothing, must give the very same step for random edits.

namespace kv {
namespace {

struct ModelChange {
    bool isRow;
    uint32_t kind;
    int32_t key;
    uint64_t entity;
    bool existedBefore, existsAfter;
    int32_t oldIndex;
    std::vector<unsigned char> before, after;
};

struct Model {
    std::vector<ModelChange> changes;

    void add(bool isRow, uint32_t kind, int32_t key, uint64_t entity, bool existed,
             const std::vector<unsigned char>& before, int32_t oldIndex, bool existsAfter,
             const std::vector<unsigned char>& after) {
        int found = -1;
        if (isRow) {
            if (!changes.empty() && changes.back().isRow && changes.back().kind == kind && changes.back().key == key)
                found = int(changes.size()) - 1;
        } else {
            for (int i = int(changes.size()) - 1; i >= 0 && !changes[i].isRow; --i) {
                if (changes[i].entity == entity) {
                    found = i;
                    break;
                }
            }
        }
        if (found < 0) {
            ModelChange c{isRow, kind, key, entity, existed, false, oldIndex, {}, {}};
            c.before = existed ? before : std::vector<unsigned char>(before.size(), 0);
            changes.push_back(c);
            found = int(changes.size()) - 1;
        }
        ModelChange& c = changes[found];
        c.existsAfter = existsAfter;
        c.after = existsAfter ? after : std::vector<unsigned char>(after.size(), 0);
        bool nothing = c.existedBefore ? c.existsAfter && c.before == c.after : !c.existsAfter;
        if (nothing) changes.erase(changes.begin() + found);
    }
};

struct RandomStep : EditFixture {
    std::mt19937 rng;
    Model model;
    uint32_t clip;
    std::vector<uint64_t> notes;
    std::vector<uint32_t> voiceIds, markerIds;

    explicit RandomStep(uint32_t seed) : rng(seed) {
        clip = guitarClip();
        for (int i = 0; i < 4; ++i) notes.push_back(note(clip, 240 * i, uint32_t(i), 2));
        for (int i = 0; i < 3; ++i) {
            Voice v{d.takeNextId(), d.tracks[0].id};
            d.put(kRecordVoice, v.id, &v, nullptr, nullptr, UINT32_MAX);
            voiceIds.push_back(v.id);
            markerIds.push_back(d.takeNextId());
        }
    }

    uint32_t pick(uint32_t n) { return uint32_t(rng() % n); }

    std::vector<unsigned char> rowImage(uint32_t kind, uint32_t key) {
        std::vector<unsigned char> out(recordSize(kind), 0);
        d.get(kind, key, out.data());
        return out;
    }

    std::vector<unsigned char> entityImage(uint64_t id) {
        std::vector<unsigned char> out(sizeof(EntitySnapshot), 0);
        if (d.entities.isAlive(id)) d.entities.get(id, reinterpret_cast<EntitySnapshot*>(out.data()));
        return out;
    }

    void rowEdit() {
        const bool voice = pick(2);
        const uint32_t kind = voice ? kRecordVoice : kRecordMarker;
        const uint32_t key = voice ? voiceIds[pick(3)] : markerIds[pick(3)];
        Voice v{key, d.tracks[0].id};
        Marker m;
        std::memset(&m, 0, sizeof m);
        m.id = key;
        m.tick = 10 * pick(2);
        Marker::setName(m, pick(2) ? "A" : "B");
        const void* row = pick(3) == 0 ? nullptr : voice ? static_cast<const void*>(&v) : &m;

        uint32_t count = 0;
        const int32_t at = d.find(kind, key, &count);
        auto before = rowImage(kind, key);
        e.history.setRow(&d, kind, int32_t(key), row);
        model.add(true, kind, int32_t(key), 0, at >= 0, before, at, row != nullptr, rowImage(kind, key));
    }

    void entityEdit() {
        const uint64_t id = notes[pick(uint32_t(notes.size()))];
        const bool alive = d.entities.isAlive(id);
        EntitySnapshot s;
        std::memset(&s, 0, sizeof s);
        s.mask = ComponentBit::kNoteCore | ComponentBit::kStringFret | ComponentBit::kNoteClip;
        s.noteCore.length = 240;
        s.noteCore.velocity = uint8_t(50 + 10 * pick(2));
        s.stringFret.string = uint8_t(id & 3);
        s.stringFret.fret = 2;
        s.noteClip.clip = int32_t(clip);
        const EntitySnapshot* next = alive && pick(4) == 0 ? nullptr : &s;
        auto before = entityImage(id);
        e.history.recordEntity(&d, id, next);
        model.add(false, 0, 0, id, alive, before, 0, next != nullptr, entityImage(id));
    }
};

// Rows deleted and put again inside one step come back at the table's end,
// which no change records: compare each table as a set of rows.
SongState unordered(SongState s) {
    for (uint32_t kind = 1; kind < s.tables.size(); ++kind) {
        const uint32_t size = recordSize(kind);
        std::vector<std::vector<unsigned char>> rows;
        for (size_t at = 0; at < s.tables[kind].size(); at += size)
            rows.emplace_back(s.tables[kind].begin() + at, s.tables[kind].begin() + at + size);
        std::sort(rows.begin(), rows.end());
        s.tables[kind].clear();
        for (const auto& r : rows) s.tables[kind].insert(s.tables[kind].end(), r.begin(), r.end());
    }
    s.hash = 0;  // follows table order
    return s;
}

void expectSame(const HistoryStep& step, const Model& model) {
    ASSERT_EQ(step.changes.count, model.changes.size());
    for (uint32_t i = 0; i < step.changes.count; ++i) {
        const HistoryChange& c = step.changes[i];
        const ModelChange& m = model.changes[i];
        EXPECT_EQ(bool(c.isRow), m.isRow);
        EXPECT_EQ(c.kind, m.isRow ? m.kind : 0);
        EXPECT_EQ(c.rowKey, m.key);
        EXPECT_EQ(c.entityId, m.entity);
        EXPECT_EQ(bool(c.existedBefore), m.existedBefore);
        EXPECT_EQ(bool(c.existsAfter), m.existsAfter);
        EXPECT_EQ(c.oldIndex, m.oldIndex);
        EXPECT_EQ(c.newIndex, -1);
        const uint32_t size = changeImageSize(c);
        ASSERT_EQ(size, m.before.size());
        EXPECT_EQ(std::memcmp(c.before, m.before.data(), size), 0);
        EXPECT_EQ(std::memcmp(c.after, m.after.data(), size), 0);
        for (uint32_t k = size; k < kHistoryImageBytes; ++k) ASSERT_EQ(c.before[k] | c.after[k], 0);
    }
}

TEST(Coalescing, IndexedStepsMatchThePlainRule) {
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        RandomStep run(seed);
        const SongState start = captureSong(run.d);
        // Few things, many edits: changes merge, die in the middle and at
        // the end, and rows split the entity runs.
        const uint32_t ops = 5 + run.pick(60);
        const uint32_t rowShare = run.pick(4);  // 0: entities only
        run.e.history.begin("Random");
        for (uint32_t i = 0; i < ops; ++i) {
            if (run.pick(4) < rowShare)
                run.rowEdit();
            else
                run.entityEdit();
        }
        run.e.history.end();

        History& h = run.e.history;
        if (run.model.changes.empty()) {
            EXPECT_EQ(h.undoStack.count, 0u);
            continue;
        }
        ASSERT_EQ(h.undoStack.count, 1u);
        expectSame(h.undoStack[0], run.model);
        const SongState end = unordered(captureSong(run.d));
        ASSERT_TRUE(h.undo(&run.d));
        ASSERT_EQ(unordered(captureSong(run.d)), unordered(start));
        ASSERT_TRUE(h.redo(&run.d));
        ASSERT_EQ(unordered(captureSong(run.d)), end);
    }
}

}  // namespace
}  // namespace kv
