#include <cstring>

#include "core/edit/History.h"
#include "core/edit/changes/ChangeSet.h"
#include "core/edit/changes/SnapshotIndex.h"
#include "core/model/Document.h"
#include "core/net/SongImage.h"
#include "core/net/SongMerge.h"

// Taking chosen changes back: the changes are made on a copy of the song,
// which must come out whole, and the copy is then written into the song as
// one step, so that a refused change leaves the song as it was.

namespace kv {

namespace {

// The live entity of the copy identical to s: the one under its handle in
// the version it came from (the copy keeps handles), else the first in slot
// order.
uint64_t identicalIn(const Document& d, const EntitySnapshot& s, uint64_t handle) {
    const HandlePool& pool = d.entities.pool;
    if (d.entities.isAlive(handle)) {
        EntitySnapshot now;
        d.entities.get(handle, &now);
        if (std::memcmp(&now, &s, sizeof now) == 0) return handle;
    }
    for (uint32_t i = 0; i < pool.slotCount(); ++i) {
        if (!pool.alive.data[i]) continue;
        const uint64_t h = Handle{i, pool.generations.data[i]}.id();
        EntitySnapshot now;
        d.entities.get(h, &now);
        if (std::memcmp(&now, &s, sizeof now) == 0) return h;
    }
    return 0;
}

// Rows and entities of the before version that did not fit the copy when
// their turn came: a track row whose tuning the after version's notes do not
// fit yet, a note on a string its track gains only with its row. Each pass
// puts back what fits now, until all are back or a pass brings nothing.
struct Waiting {
    Array<uint32_t> rows;      // change indices
    Array<uint32_t> entities;  // change indices
};

bool putRowBack(Document* copy, const Document& other, const Change& c) {
    alignas(8) unsigned char row[kMaxRowSize];
    std::memset(row, 0, sizeof row);
    if (!other.get(c.kind, uint32_t(c.key), row)) return true;
    if (!copy->mayApplyRow(c.kind, uint32_t(c.key), row)) return false;
    copy->put(c.kind, uint32_t(c.key), row, nullptr, nullptr, UINT32_MAX);
    return true;
}

bool putEntityBack(Document* copy, const EntitySnapshot& s) {
    if (!isRecordValid(*copy, s)) return false;
    uint64_t h = 0;
    copy->newEntityId(&h);
    copy->putEntity(h, &s, nullptr);
    return true;
}

void putWaitingBack(Document* copy, const Document& other, const ChangeSet& set, Waiting* w) {
    for (bool progress = true; progress && (w->rows.count || w->entities.count);) {
        progress = false;
        uint32_t kept = 0;
        for (uint32_t i : w->rows) {
            if (putRowBack(copy, other, set.changes[i]))
                progress = true;
            else
                w->rows.data[kept++] = i;
        }
        w->rows.count = kept;
        kept = 0;
        for (uint32_t i : w->entities) {
            if (putEntityBack(copy, set.beforeEntities[uint32_t(set.changes[i].beforeIndex)]))
                progress = true;
            else
                w->entities.data[kept++] = i;
        }
        w->entities.count = kept;
    }
}

bool takeBackOnCopy(Document* copy, const Document& other, const ChangeSet& set, const uint8_t* choice) {
    // The entities to take out are found before any row comes back: a track
    // row put back may re-pitch its notes, and they would no longer match.
    Array<uint64_t> out;
    out.init(copy->allocator);
    for (uint32_t i = 0; i < set.changes.count; ++i) {
        const Change& c = set.changes.data[i];
        if (!choice[i] || c.what == kChangeRow || c.afterIndex < 0) continue;
        out.push(identicalIn(*copy, set.afterEntities[uint32_t(c.afterIndex)], set.afterIds[uint32_t(c.afterIndex)]));
    }
    Waiting waiting;
    waiting.rows.init(copy->allocator);
    waiting.entities.init(copy->allocator);
    for (uint32_t i = 0; i < set.changes.count; ++i) {
        const Change& c = set.changes.data[i];
        if (!choice[i] || c.what != kChangeRow || c.kind == kRecordSlur || c.verb == kChangeAdded) continue;
        if (!putRowBack(copy, other, c)) waiting.rows.push(i);
    }
    // Notes are replaced outside any History here: the slurs on them are
    // pointed at their replacements once these are in.
    Array<SlurForm> slurs;
    slurs.init(copy->allocator);
    recordSlurForms(*copy, &slurs);
    for (uint64_t h : out)
        if (h && copy->entities.isAlive(h)) copy->putEntity(h, nullptr, nullptr);
    out.free();
    for (uint32_t i = 0; i < set.changes.count; ++i) {
        const Change& c = set.changes.data[i];
        if (!choice[i] || c.what == kChangeRow || c.beforeIndex < 0) continue;
        waiting.entities.push(i);
    }
    putWaitingBack(copy, other, set, &waiting);
    bool ok = waiting.rows.count == 0 && waiting.entities.count == 0;
    waiting.rows.free();
    waiting.entities.free();
    rebindSlurs(copy, nullptr, slurs);
    slurs.free();
    for (uint32_t i = 0; i < set.changes.count; ++i) {
        const Change& c = set.changes.data[i];
        if (!choice[i] || c.what != kChangeRow || c.kind != kRecordSlur || c.verb == kChangeAdded) continue;
        alignas(8) unsigned char form[kMaxRowSize];
        if (!readComparableRow(other, kRecordSlur, uint32_t(c.key), form)) continue;
        const Slur slur = slurFromForm(*copy, form);
        // A slur whose notes did not come back is left out, not a failure.
        if (copy->mayApplyRow(kRecordSlur, slur.id, &slur))
            copy->put(kRecordSlur, slur.id, &slur, nullptr, nullptr, UINT32_MAX);
    }
    for (uint32_t i = set.changes.count; i-- > 0;) {
        const Change& c = set.changes.data[i];
        if (!choice[i] || c.what != kChangeRow || c.verb != kChangeAdded) continue;
        if (copy->mayApplyRow(c.kind, uint32_t(c.key), nullptr))
            copy->put(c.kind, uint32_t(c.key), nullptr, nullptr, nullptr, UINT32_MAX);
        else
            ok = false;
    }
    return ok && copy->firstBrokenReference() == nullptr;
}

}  // namespace

bool takeBackChanges(Document* song, History* history, const Document& other, const ChangeSet& set,
                     const uint8_t* choice, Allocator* allocator, const char* undoName) {
    Document copy;
    if (!SongImage::copySong(*song, allocator, &copy)) return false;
    bool ok = takeBackOnCopy(&copy, other, set, choice);
    if (ok) ok = applySongAsStep(song, history, copy, allocator, undoName);
    copy.free();
    return ok;
}

}  // namespace kv
