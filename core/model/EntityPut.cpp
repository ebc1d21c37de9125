#include <algorithm>
#include <cstring>

#include "core/base/Distinct.h"
#include "core/base/KeyOrder.h"
#include "core/model/Document.h"
#include "core/model/DocumentTables.h"

// Entities change only through Document::putEntity, which keeps each clip's
// note and chord lists and each automation clip's point list sorted, so that
// readers can walk them in time order and find one entry by binary search.

namespace kv {

namespace {

// Sort keys of the three lists: time, then (notes) string or 255, then slot.
struct ListKey {
    int64_t time;
    uint32_t string;
    uint32_t slot;

    bool operator<(const ListKey& o) const {
        if (time != o.time) return time < o.time;
        if (string != o.string) return string < o.string;
        return slot < o.slot;
    }
};

ListKey noteKeyOf(const EntitySnapshot& s, uint64_t id) {
    return {s.noteCore.start, s.has(ComponentBit::kStringFret) ? s.stringFret.string : 255u, Handle::of(id).index};
}

ListKey storedNoteKey(const EntityStore& e, uint64_t h) {
    uint32_t slot = Handle::of(h).index;
    const NoteCore* core = static_cast<const NoteCore*>(e.column<NoteCore>().slot(slot));
    uint32_t string = 255;
    if (e.mask(h) & ComponentBit::kStringFret)
        string = static_cast<const StringFret*>(e.column<StringFret>().slot(slot))->string;
    return {core->start, string, slot};
}

ListKey storedChordKey(const EntityStore& e, uint64_t h) {
    uint32_t slot = Handle::of(h).index;
    return {static_cast<const Chord*>(e.column<Chord>().slot(slot))->start, 0, slot};
}

ListKey storedPointKey(const EntityStore& e, uint64_t h) {
    uint32_t slot = Handle::of(h).index;
    return {static_cast<const AutomationPoint*>(e.column<AutomationPoint>().slot(slot))->tick, 0, slot};
}

// First entry of the list that does not sort below key. Lists are mostly
// filled in time order (a file read, a paste), so the end is tried first.
template <class KeyOf>
uint32_t lowerBound(const Array<uint64_t>& list, const ListKey& key, const KeyOf& keyOf) {
    if (list.count == 0 || keyOf(list.data[list.count - 1]) < key) return list.count;
    uint32_t lo = 0, hi = list.count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (keyOf(list.data[mid]) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

StoredClip* clipForWrite(Document& d, int32_t id) {
    int32_t at = findRow(d.contents, d.index[kRecordClipContent], uint32_t(id));
    return at < 0 ? nullptr : &d.contents.data[at];
}

StoredAutoClip* autoClipForWrite(Document& d, int32_t id) {
    int32_t at = findRow(d.autoContents, d.index[kRecordAutoContent], uint32_t(id));
    return at < 0 ? nullptr : &d.autoContents.data[at];
}

void touchLane(Document& d, uint32_t lane) {
    int32_t at = findRow(d.lanes, d.index[kRecordAutomationLane], lane);
    if (at >= 0) ++d.lanes.data[at].revision;
}

void takeOut(Document& d, uint64_t id, const EntitySnapshot& old) {
    const EntityStore& e = d.entities;
    if (old.has(ComponentBit::kNoteClip)) {
        StoredClip* c = clipForWrite(d, old.noteClip.clip);
        KV_CHECK(c);
        uint32_t at = lowerBound(c->notes, noteKeyOf(old, id), [&e](uint64_t h) { return storedNoteKey(e, h); });
        KV_CHECK(at < c->notes.count && c->notes[at] == id);
        c->notes.remove(at);
        ++c->revision;
    }
    if (old.has(ComponentBit::kChordClip)) {
        StoredClip* c = clipForWrite(d, old.chordClip.clip);
        KV_CHECK(c);
        ListKey key{old.chord.start, 0, Handle::of(id).index};
        uint32_t at = lowerBound(c->chords, key, [&e](uint64_t h) { return storedChordKey(e, h); });
        KV_CHECK(at < c->chords.count && c->chords[at] == id);
        c->chords.remove(at);
        ++c->revision;
    }
    if (old.has(ComponentBit::kPointClip)) {
        StoredAutoClip* c = autoClipForWrite(d, old.pointClip.clip);
        KV_CHECK(c);
        ListKey key{old.automationPoint.tick, 0, Handle::of(id).index};
        uint32_t at = lowerBound(c->points, key, [&e](uint64_t h) { return storedPointKey(e, h); });
        KV_CHECK(at < c->points.count && c->points[at] == id);
        c->points.remove(at);
        ++c->revision;
        touchLane(d, c->laneId);
    }
}

void putIn(Document& d, uint64_t id, const EntitySnapshot& s) {
    const EntityStore& e = d.entities;
    if (s.has(ComponentBit::kNoteClip)) {
        StoredClip* c = clipForWrite(d, s.noteClip.clip);
        KV_CHECK(c);
        c->notes.insert(lowerBound(c->notes, noteKeyOf(s, id), [&e](uint64_t h) { return storedNoteKey(e, h); }), id);
        ++c->revision;
    }
    if (s.has(ComponentBit::kChordClip)) {
        StoredClip* c = clipForWrite(d, s.chordClip.clip);
        KV_CHECK(c);
        ListKey key{s.chord.start, 0, Handle::of(id).index};
        c->chords.insert(lowerBound(c->chords, key, [&e](uint64_t h) { return storedChordKey(e, h); }), id);
        ++c->revision;
    }
    if (s.has(ComponentBit::kPointClip)) {
        StoredAutoClip* c = autoClipForWrite(d, s.pointClip.clip);
        KV_CHECK(c);
        ListKey key{s.automationPoint.tick, 0, Handle::of(id).index};
        c->points.insert(lowerBound(c->points, key, [&e](uint64_t h) { return storedPointKey(e, h); }), id);
        ++c->revision;
        touchLane(d, c->laneId);
    }
}

// Whether an entity changed as old -> next keeps its place in every list it
// is in (same lists, same keys): most edits (velocity, fret, effects) do.
bool keepsListPlaces(const EntitySnapshot& old, const EntitySnapshot& next) {
    constexpr uint32_t kListBits = ComponentBit::kNoteClip | ComponentBit::kChordClip | ComponentBit::kPointClip;
    if ((old.mask & kListBits) != (next.mask & kListBits)) return false;
    if (old.has(ComponentBit::kNoteClip)) {
        const uint32_t oldString = old.has(ComponentBit::kStringFret) ? old.stringFret.string : 255u;
        const uint32_t nextString = next.has(ComponentBit::kStringFret) ? next.stringFret.string : 255u;
        if (old.noteClip.clip != next.noteClip.clip || old.noteCore.start != next.noteCore.start ||
            oldString != nextString)
            return false;
    }
    if (old.has(ComponentBit::kChordClip) &&
        (old.chordClip.clip != next.chordClip.clip || old.chord.start != next.chord.start))
        return false;
    if (old.has(ComponentBit::kPointClip) && (old.pointClip.clip != next.pointClip.clip ||
                                              old.automationPoint.tick != next.automationPoint.tick))
        return false;
    return true;
}

// The revisions a take-out and put-in of s would raise, for an entity that
// stays where it is in its lists.
void raiseInPlace(Document& d, const EntitySnapshot& s) {
    if (s.has(ComponentBit::kNoteClip)) {
        StoredClip* c = clipForWrite(d, s.noteClip.clip);
        KV_CHECK(c);
        c->revision += 2;
    }
    if (s.has(ComponentBit::kChordClip)) {
        StoredClip* c = clipForWrite(d, s.chordClip.clip);
        KV_CHECK(c);
        c->revision += 2;
    }
    if (s.has(ComponentBit::kPointClip)) {
        StoredAutoClip* c = autoClipForWrite(d, s.pointClip.clip);
        KV_CHECK(c);
        c->revision += 2;
        touchLane(d, c->laneId);
        touchLane(d, c->laneId);
    }
}

}  // namespace

bool Document::putEntity(uint64_t id, const EntitySnapshot* next, EntitySnapshot* prevOut) {
    bool existed = entities.isAlive(id);
    EntitySnapshot old;
    if (existed)
        entities.get(id, &old);
    else
        old.clear();

    EntitySnapshot copy;
    if (next) {
        KV_CHECK_MSG(isRecordValid(*this, *next), "isRecordValid(*next)");
        // A handle names its slot: one from outside may never grow the store
        // past what a song can hold.
        if (!existed) KV_CHECK(Handle::of(id).index < kMaxEntitySlots);
        copy = *next;
        if (copy.has(ComponentBit::kStringFret))
            copy.noteCore.pitch =
                uint8_t(pitchAt(uint32_t(copy.noteClip.clip), copy.stringFret.string, copy.stringFret.fret));
    }

    if (existed && next && keepsListPlaces(old, copy)) {
        // Its list entries stay as they are: no search, no moves.
        entities.put(id, copy);
        raiseInPlace(*this, copy);
        ++revision;
        if (prevOut) *prevOut = old;
        return true;
    }

    if (existed) takeOut(*this, id, old);

    if (!next) {
        if (existed) entities.destroy(id);
    } else {
        if (!existed) entities.restore(id);
        entities.put(id, copy);
        putIn(*this, id, copy);
    }
    ++revision;
    if (prevOut) *prevOut = old;
    return existed;
}

void Document::newEntityId(uint64_t* out) {
    uint64_t h = entities.create();
    entities.destroy(h);
    *out = h;
}

void Document::newEntityIds(uint64_t* out, uint32_t n) {
    // All made alive first, so that no two share a slot.
    for (uint32_t i = 0; i < n; ++i) out[i] = entities.create();
    for (uint32_t i = n; i-- > 0;) entities.destroy(out[i]);
}

}  // namespace kv

// Many entities at once: the same outcome as putEntity on each in turn (the
// ids are distinct), but every list is walked once, whatever the number of
// entries that leave or join it, instead of moving its tail for each.

namespace kv {

namespace {

// One entry leaving or joining a list.
struct ListChange {
    Array<uint64_t>* list;
    uint32_t* revision;  // of the list's owner
    uint32_t lane;       // of a point list, raised with it; 0 otherwise
    uint32_t kind;       // 0 notes, 1 chords, 2 points: how a stored entry's key is read
    ListKey key;
    uint64_t id;
};

bool changeBefore(const ListChange& a, const ListChange& b) {
    if (a.list != b.list) return a.list < b.list;
    return a.key < b.key;
}

// Sorts the changes by (list, key) through small records: a batch of many
// thousand changes sorts far faster than moving the changes themselves.
struct ChangeOrder {
    uint32_t list;  // rank of the list among the batch's lists
    uint32_t string;
    int64_t time;
    uint32_t slot;
    uint32_t at;  // the change's position in the batch
};

// The batch's positions in (list, key) order through packed keys; false
// when the keys do not fit in 64 bits.
bool packedOrder(Allocator* a, const Array<ListChange>& changes, const Array<uint32_t>& ranks, uint32_t rankCount,
                 Array<uint32_t>* out) {
    const uint32_t n = changes.count;
    int64_t minTime = changes.data[0].key.time, maxTime = minTime;
    uint32_t maxString = 0;
    for (const ListChange& c : changes) {
        minTime = std::min(minTime, c.key.time);
        maxTime = std::max(maxTime, c.key.time);
        maxString = std::max(maxString, c.key.string);
    }
    const uint32_t stringBits = bitsFor(maxString);
    const uint32_t timeBits = bitsFor(uint64_t(maxTime) - uint64_t(minTime));
    const uint32_t rankBits = bitsFor(rankCount - 1);
    const uint32_t bits = stringBits + timeBits + rankBits;
    if (bits > 64) return false;
    Array<KeyOrder> order;
    order.init(a);
    order.grow(n);
    order.count = n;
    for (uint32_t i = 0; i < n; ++i) {
        const ListChange& c = changes.data[i];
        uint64_t key = ranks.data[i];
        if (timeBits) key = (key << timeBits) | (uint64_t(c.key.time) - uint64_t(minTime));
        if (stringBits) key = (key << stringBits) | c.key.string;
        order.data[i] = KeyOrder{key, c.key.slot, i};
    }
    sortKeyOrders(a, order.data, n, bits);
    out->grow(n);
    out->count = n;
    for (uint32_t i = 0; i < n; ++i) out->data[i] = order.data[i].at;
    order.free();
    return true;
}

void sortChanges(Allocator* a, Array<ListChange>& changes) {
    const uint32_t n = changes.count;
    bool sorted = true;
    for (uint32_t i = 1; sorted && i < n; ++i) sorted = !changeBefore(changes.data[i], changes.data[i - 1]);
    if (sorted) return;  // imports and pastes mostly come in time order
    // Lists ranked by address; a batch touches few lists.
    Array<Array<uint64_t>*> lists;
    lists.init(a);
    for (const ListChange& c : changes)
        if (!lists.count || lists.data[lists.count - 1] != c.list) lists.push(c.list);
    std::sort(lists.begin(), lists.end());
    uint32_t rankCount = uint32_t(std::unique(lists.begin(), lists.end()) - lists.begin());
    Array<uint32_t> ranks;
    ranks.init(a);
    ranks.grow(n);
    ranks.count = n;
    for (uint32_t i = 0; i < n; ++i)
        ranks.data[i] = uint32_t(std::lower_bound(lists.begin(), lists.begin() + rankCount, changes.data[i].list) -
                                 lists.begin());
    lists.free();
    Array<uint32_t> positions;
    positions.init(a);
    if (!packedOrder(a, changes, ranks, rankCount, &positions)) {
        Array<ChangeOrder> order;
        order.init(a);
        order.grow(n);
        for (uint32_t i = 0; i < n; ++i) {
            const ListChange& c = changes.data[i];
            order.data[i] = ChangeOrder{ranks.data[i], c.key.string, c.key.time, c.key.slot, i};
        }
        order.count = n;
        std::sort(order.begin(), order.end(), [](const ChangeOrder& x, const ChangeOrder& y) {
            if (x.list != y.list) return x.list < y.list;
            if (x.time != y.time) return x.time < y.time;
            if (x.string != y.string) return x.string < y.string;
            return x.slot < y.slot;
        });
        positions.grow(n);
        positions.count = n;
        for (uint32_t i = 0; i < n; ++i) positions.data[i] = order.data[i].at;
        order.free();
    }
    ranks.free();
    Array<ListChange> out;
    out.init(a);
    out.grow(n);
    for (uint32_t i = 0; i < n; ++i) out.data[i] = changes.data[positions.data[i]];
    out.count = n;
    changes.free();
    changes = out;
    positions.free();
}

ListKey storedKey(const EntityStore& e, uint32_t kind, uint64_t h) {
    return kind == 0 ? storedNoteKey(e, h) : kind == 1 ? storedChordKey(e, h) : storedPointKey(e, h);
}

// The lists an entity of snapshot s is filed in, as changes of this id.
void listsOf(Document& d, uint64_t id, const EntitySnapshot& s, Array<ListChange>* out) {
    const uint32_t slot = Handle::of(id).index;
    if (s.has(ComponentBit::kNoteClip)) {
        StoredClip* c = clipForWrite(d, s.noteClip.clip);
        KV_CHECK(c);
        out->push(ListChange{&c->notes, &c->revision, 0, 0, noteKeyOf(s, id), id});
    }
    if (s.has(ComponentBit::kChordClip)) {
        StoredClip* c = clipForWrite(d, s.chordClip.clip);
        KV_CHECK(c);
        out->push(ListChange{&c->chords, &c->revision, 0, 1, ListKey{s.chord.start, 0, slot}, id});
    }
    if (s.has(ComponentBit::kPointClip)) {
        StoredAutoClip* c = autoClipForWrite(d, s.pointClip.clip);
        KV_CHECK(c);
        out->push(ListChange{&c->points, &c->revision, c->laneId, 2, ListKey{s.automationPoint.tick, 0, slot}, id});
    }
}

// Raises the owners' revisions once per change, as one put per entity would.
void raiseRevisions(Document& d, const Array<ListChange>& changes) {
    for (const ListChange& c : changes) {
        ++*c.revision;
        if (c.kind == 2) touchLane(d, c.lane);
    }
}

// Takes the leaving entries out: both sides are in key order, so one walk
// of each touched list finds them all.
void takeOutAll(Allocator* a, const EntityStore& e, Array<ListChange>& leaving) {
    sortChanges(a, leaving);
    for (uint32_t g = 0; g < leaving.count;) {
        Array<uint64_t>& list = *leaving.data[g].list;
        const uint32_t kind = leaving.data[g].kind;
        uint32_t end = g;
        while (end < leaving.count && leaving.data[end].list == &list) ++end;
        uint32_t kept = 0, next = g;
        for (uint32_t i = 0; i < list.count; ++i) {
            const uint64_t h = list.data[i];
            if (next < end && h == leaving.data[next].id) {
                ++next;
                continue;
            }
            // Every leaving entry sits at its key's place: none may be passed over.
            KV_CHECK_MSG(next >= end || storedKey(e, kind, h) < leaving.data[next].key, "the leaving entry is in its list");
            list.data[kept++] = h;
        }
        KV_CHECK_MSG(next == end, "the leaving entry is in its list");
        list.count = kept;
        g = end;
    }
}

// Merges the joining entries in, from the back of each list, in one pass.
void putInAll(Allocator* a, const EntityStore& e, Array<ListChange>& joining) {
    sortChanges(a, joining);
    for (uint32_t g = 0; g < joining.count;) {
        Array<uint64_t>& list = *joining.data[g].list;
        const uint32_t kind = joining.data[g].kind;
        uint32_t end = g;
        while (end < joining.count && joining.data[end].list == &list) ++end;
        const uint32_t old = list.count;
        list.grow(uint64_t(old) + (end - g));
        uint32_t to = old + (end - g), from = old, add = end;
        while (add > g) {
            const ListChange& c = joining.data[add - 1];
            // An equal key cannot occur: keys end in the slot, and slots are distinct.
            if (from > 0 && c.key < storedKey(e, kind, list.data[from - 1]))
                list.data[--to] = list.data[--from];
            else
                list.data[--to] = joining.data[--add].id;
        }
        list.count = old + (end - g);
        g = end;
    }
}

}  // namespace

uint32_t Document::putEntities(const uint64_t* ids, const EntitySnapshot* next, uint32_t n, EntitySnapshot* prevOut,
                               uint8_t* existedOut) {
    uint32_t existedCount = 0;
    if (n < 2 || !allDistinct(allocator, ids, n)) {
        for (uint32_t i = 0; i < n; ++i) {
            const bool existed = putEntity(ids[i], next ? &next[i] : nullptr, prevOut ? &prevOut[i] : nullptr);
            if (existedOut) existedOut[i] = existed;
            existedCount += existed;
        }
        return existedCount;
    }
    Array<ListChange> leaving, joining;
    leaving.init(allocator);
    joining.init(allocator);
    if (next) joining.grow(n);
    EntitySnapshot s;
    for (uint32_t i = 0; i < n; ++i) {
        const bool existed = entities.isAlive(ids[i]);
        if (existed) {
            entities.get(ids[i], &s);
            listsOf(*this, ids[i], s, &leaving);
        } else if (prevOut) {
            s.clear();
        }
        if (prevOut) prevOut[i] = s;
        if (existedOut) existedOut[i] = existed;
        existedCount += existed;
    }
    takeOutAll(allocator, entities, leaving);

    for (uint32_t i = 0; i < n; ++i) {
        const bool alive = entities.isAlive(ids[i]);
        if (!next) {
            if (alive) entities.destroy(ids[i]);
            continue;
        }
        // A failed check stops the program, so checking each entity on its
        // way in is as safe as checking all first, and reads the batch once.
        const EntitySnapshot& to = next[i];
        KV_CHECK_MSG(isRecordValid(*this, to), "isRecordValid(*next)");
        if (!alive) {
            KV_CHECK(Handle::of(ids[i]).index < kMaxEntitySlots);
            entities.restore(ids[i]);
        }
        entities.put(ids[i], to);
        if (to.has(ComponentBit::kStringFret)) {
            // The stored pitch is the one of the position.
            auto* core = static_cast<NoteCore*>(entities.column<NoteCore>().slot(Handle::of(ids[i]).index));
            core->pitch = uint8_t(pitchAt(uint32_t(to.noteClip.clip), to.stringFret.string, to.stringFret.fret));
        }
        listsOf(*this, ids[i], to, &joining);
    }
    putInAll(allocator, entities, joining);

    raiseRevisions(*this, leaving);
    raiseRevisions(*this, joining);
    leaving.free();
    joining.free();
    revision += n;
    return existedCount;
}

}  // namespace kv
