#include <cstring>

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

}  // namespace kv
