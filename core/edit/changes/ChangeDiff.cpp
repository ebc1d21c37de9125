#include <algorithm>
#include <cstring>

#include "core/edit/changes/ChangeSet.h"
#include "core/edit/changes/SnapshotIndex.h"
#include "core/model/Document.h"

// Document::diff: what differs between two versions of a song, row by row
// and entity by entity. Entities are paired through hash indexes, so the
// work grows with n log n, not with the product of the two entity counts.

namespace kv {

namespace {

template <class T>
T rowAs(const unsigned char* row) {
    T out;
    std::memcpy(&out, row, sizeof out);
    return out;
}

int32_t barOfTick(const Document& d, int64_t tick) { return int32_t(d.meters.barOf(tick < 0 ? 0 : tick)); }

void placeRow(const Document& d, uint32_t kind, uint32_t key, const unsigned char* row, int32_t* track,
              int32_t* bar) {
    *track = 0;
    *bar = 0;
    switch (kind) {
        case kRecordTrack: *track = int32_t(key); break;
        case kRecordVoice: *track = int32_t(rowAs<Voice>(row).trackId); break;
        case kRecordPlacement: {
            const Placement p = rowAs<Placement>(row);
            const Voice* v = d.voiceById(p.voice);
            *track = v ? int32_t(v->trackId) : 0;
            *bar = barOfTick(d, p.start);
            break;
        }
        case kRecordTempoPoint: *bar = barOfTick(d, rowAs<TempoPointRow>(row).tick); break;
        case kRecordMeter:
        case kRecordKeySignature: *bar = int32_t(key); break;
        case kRecordMarker: *bar = barOfTick(d, rowAs<Marker>(row).tick); break;
        default: break;
    }
}

void diffRows(const Document& before, const Document& after, Allocator* scratch, ChangeSet* set) {
    Array<int32_t> keys;
    keys.init(scratch);
    for (uint8_t kind : kComparisonKindOrder) {
        keys.clear();
        const uint32_t beforeRows = before.rowCount(kind);
        for (uint32_t i = 0; i < beforeRows; ++i) keys.push(before.rowKeyAt(kind, i));
        const uint32_t afterRows = after.rowCount(kind);
        for (uint32_t i = 0; i < afterRows; ++i) {
            const int32_t key = after.rowKeyAt(kind, i);
            if (before.find(kind, uint32_t(key), nullptr) < 0) keys.push(key);
        }
        const uint32_t size = recordSize(kind);
        for (int32_t key : keys) {
            alignas(8) unsigned char a[kMaxRowSize], b[kMaxRowSize];
            const bool inBefore = readComparableRow(before, kind, uint32_t(key), b);
            const bool inAfter = readComparableRow(after, kind, uint32_t(key), a);
            if (inBefore && inAfter && std::memcmp(a, b, size) == 0) continue;
            Change c{};
            c.verb = !inAfter ? kChangeRemoved : inBefore ? kChangeChanged : kChangeAdded;
            c.what = kChangeRow;
            c.kind = kind;
            c.key = key;
            c.afterIndex = -1;
            c.beforeIndex = -1;
            // Slurs are placed by their real row, not their comparison form.
            alignas(8) unsigned char real[kMaxRowSize] = {};
            const Document& from = inAfter ? after : before;
            from.get(kind, uint32_t(key), real);
            placeRow(from, kind, uint32_t(key), real, &c.track, &c.bar);
            set->changes.push(c);
        }
    }
    keys.free();
}

// Earliest placement start of every clip of a version, for placing entities.
struct ClipStarts {
    struct Entry {
        uint32_t clip;
        uint32_t zero;
        int64_t start;
    };
    Array<Entry> entries;  // by clip

    void build(const Document& d, Allocator* scratch) {
        entries.init(scratch);
        for (const StoredClip& c : d.contents) entries.push(Entry{c.id, 0, INT64_MAX});
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.clip < b.clip; });
        for (const Placement& p : d.placements) {
            Entry* e = find(p.clip);
            if (e && p.start < e->start) e->start = p.start;
        }
    }
    Entry* find(uint32_t clip) {
        uint32_t lo = 0, hi = entries.count;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (entries.data[mid].clip < clip)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo < entries.count && entries.data[lo].clip == clip ? &entries.data[lo] : nullptr;
    }
};

void placeEntity(const Document& d, ClipStarts& starts, const EntitySnapshot& s, int32_t* track, int32_t* bar) {
    *track = 0;
    *bar = 0;
    int32_t clip = 0;
    if (s.mask & ComponentBit::kNoteClip)
        clip = s.noteClip.clip;
    else if (s.mask & ComponentBit::kChordClip)
        clip = s.chordClip.clip;
    const StoredClip* c = clip ? d.clipById(uint32_t(clip)) : nullptr;
    if (!c) return;
    *track = int32_t(c->trackId);
    int64_t time = 0;
    if (s.mask & ComponentBit::kNoteCore)
        time = s.noteCore.start;
    else if (s.mask & ComponentBit::kChord)
        time = s.chord.start;
    const ClipStarts::Entry* e = starts.find(c->id);
    if (e && e->start != INT64_MAX) time += e->start;
    *bar = barOfTick(d, time);
}

uint8_t whatOf(const EntitySnapshot& s) {
    if (s.mask & ComponentBit::kNoteCore) return kChangeNote;
    if (s.mask & ComponentBit::kChord) return kChangeChord;
    return kChangeOtherEntity;
}

struct PairContext {
    const Array<EntitySnapshot>* list;
    const EntitySnapshot* probe;
};

bool sameSnapshot(const void* context, uint32_t index) {
    const PairContext* c = static_cast<const PairContext*>(context);
    return std::memcmp(&c->list->data[index], c->probe, sizeof(EntitySnapshot)) == 0;
}

bool sameNotePlace(const void* context, uint32_t index) {
    const PairContext* c = static_cast<const PairContext*>(context);
    const EntitySnapshot& s = c->list->data[index];
    return isNoteSnapshot(s) && s.noteClip.clip == c->probe->noteClip.clip &&
           s.noteCore.start == c->probe->noteCore.start && notePlace(s) == notePlace(*c->probe);
}

bool sameChordPlace(const void* context, uint32_t index) {
    const PairContext* c = static_cast<const PairContext*>(context);
    const EntitySnapshot& s = c->list->data[index];
    return isChordSnapshot(s) && s.chordClip.clip == c->probe->chordClip.clip &&
           s.chord.start == c->probe->chord.start;
}

// Stable merge sort of the entity changes by (bar, track).
void sortEntityChanges(Change* items, uint32_t n, Allocator* scratch) {
    if (n < 2) return;
    Array<Change> buffer;
    buffer.init(scratch);
    Change* tmp = buffer.pushZeroed(n);
    for (uint32_t width = 1; width < n; width *= 2) {
        for (uint32_t lo = 0; lo < n; lo += 2 * width) {
            const uint32_t mid = lo + width < n ? lo + width : n;
            const uint32_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            uint32_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                const Change& a = items[i];
                const Change& b = items[j];
                const bool bFirst = b.bar < a.bar || (b.bar == a.bar && b.track < a.track);
                tmp[k++] = bFirst ? items[j++] : items[i++];
            }
            while (i < mid) tmp[k++] = items[i++];
            while (j < hi) tmp[k++] = items[j++];
        }
        std::memcpy(items, tmp, sizeof(Change) * n);
    }
    buffer.free();
}

void diffEntities(const Document& before, const Document& after, Allocator* scratch, ChangeSet* set) {
    collectEntities(before, &set->beforeEntities, &set->beforeIds);
    collectEntities(after, &set->afterEntities, &set->afterIds);
    const uint32_t nb = set->beforeEntities.count;
    const uint32_t na = set->afterEntities.count;

    Array<uint64_t> hashes;
    hashes.init(scratch);
    Array<uint8_t> beforePaired, afterPaired;
    beforePaired.init(scratch);
    afterPaired.init(scratch);
    beforePaired.pushZeroed(nb);
    afterPaired.pushZeroed(na);
    SnapshotIndex index;
    index.init(scratch);

    // The unchanged: identical snapshots, first open partner in slot order.
    for (uint32_t i = 0; i < nb; ++i) hashes.push(snapshotHash(set->beforeEntities.data[i]));
    index.build(hashes.data, nb, nullptr);
    for (uint32_t i = 0; i < na; ++i) {
        PairContext context{&set->beforeEntities, &set->afterEntities.data[i]};
        const int32_t b = index.take(snapshotHash(set->afterEntities.data[i]), sameSnapshot, &context);
        if (b < 0) continue;
        beforePaired.data[b] = 1;
        afterPaired.data[i] = 1;
    }

    // The changed: notes at the same clip, start and place; chords at the
    // same clip and start. The rest of the after version was added.
    Array<uint8_t> open;
    open.init(scratch);
    open.pushZeroed(nb);
    SnapshotIndex notes, chords;
    notes.init(scratch);
    chords.init(scratch);
    for (uint32_t i = 0; i < nb; ++i)
        open.data[i] = !beforePaired.data[i] && isNoteSnapshot(set->beforeEntities.data[i]);
    for (uint32_t i = 0; i < nb; ++i) hashes.data[i] = notePlaceHash(set->beforeEntities.data[i]);
    notes.build(hashes.data, nb, open.data);
    for (uint32_t i = 0; i < nb; ++i) {
        open.data[i] = !beforePaired.data[i] && isChordSnapshot(set->beforeEntities.data[i]);
        hashes.data[i] = chordPlaceHash(set->beforeEntities.data[i]);
    }
    chords.build(hashes.data, nb, open.data);

    const uint32_t firstEntityChange = set->changes.count;
    ClipStarts afterStarts, beforeStarts;
    afterStarts.build(after, scratch);
    beforeStarts.build(before, scratch);
    for (uint32_t i = 0; i < na; ++i) {
        if (afterPaired.data[i]) continue;
        const EntitySnapshot& s = set->afterEntities.data[i];
        PairContext context{&set->beforeEntities, &s};
        int32_t partner = -1;
        if (isNoteSnapshot(s))
            partner = notes.take(notePlaceHash(s), sameNotePlace, &context);
        else if (isChordSnapshot(s))
            partner = chords.take(chordPlaceHash(s), sameChordPlace, &context);
        if (partner >= 0) beforePaired.data[partner] = 1;
        Change c{};
        c.verb = partner >= 0 ? kChangeChanged : kChangeAdded;
        c.what = whatOf(s);
        c.afterIndex = int32_t(i);
        c.beforeIndex = partner;
        placeEntity(after, afterStarts, s, &c.track, &c.bar);
        set->changes.push(c);
    }
    for (uint32_t i = 0; i < nb; ++i) {
        if (beforePaired.data[i]) continue;
        const EntitySnapshot& s = set->beforeEntities.data[i];
        Change c{};
        c.verb = kChangeRemoved;
        c.what = whatOf(s);
        c.afterIndex = -1;
        c.beforeIndex = int32_t(i);
        placeEntity(before, beforeStarts, s, &c.track, &c.bar);
        set->changes.push(c);
    }
    sortEntityChanges(set->changes.data + firstEntityChange, set->changes.count - firstEntityChange, scratch);

    afterStarts.entries.free();
    beforeStarts.entries.free();
    notes.free();
    chords.free();
    open.free();
    index.free();
    beforePaired.free();
    afterPaired.free();
    hashes.free();
}

}  // namespace

void Document::diff(const Document& before, const Document& after, Allocator* scratch, ChangeSet* set) {
    set->clear();
    diffRows(before, after, scratch, set);
    diffEntities(before, after, scratch, set);
}

}  // namespace kv
