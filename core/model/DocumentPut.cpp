#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/model/Document.h"
#include "core/model/DocumentTables.h"
#include "core/base/Hash.h"
#include "core/base/KeyOrder.h"

// Every change of a row goes through Document::put. Tables keep their order;
// an insert or removal in the middle moves the later rows (a memmove) and
// shifts their positions in the key index, so such puts cost O(n) while
// lookups stay O(log n).

namespace kv {

namespace {

template <class T>
T rowFrom(const void* bytes) {
    T r;
    std::memcpy(static_cast<void*>(&r), bytes, sizeof r);
    return r;
}

template <class T>
void insertRow(Document& d, uint32_t kind, Array<T>& table, uint32_t at, const T& row) {
    uint32_t before = table.count;
    table.insert(at, row);
    d.index[kind].inserted(rowKey(&row), at, before);
}

template <class T>
void removeRow(Document& d, uint32_t kind, Array<T>& table, uint32_t at) {
    uint32_t key = rowKey(&table[at]);
    table.remove(at);
    d.index[kind].removed(key, at);
}

// Kinds kept in insertion order with nothing else to keep in step.
template <class T>
void putPlain(Document& d, uint32_t kind, Array<T>& table, int32_t at, const void* row, uint32_t insertAt) {
    if (row) {
        T r = rowFrom<T>(row);
        if (at >= 0)
            table[uint32_t(at)] = r;
        else
            insertRow(d, kind, table, insertAt, r);
    } else if (at >= 0) {
        removeRow(d, kind, table, uint32_t(at));
    }
}

// Kinds kept sorted: the row goes before the first row that does not sort
// below it; a replaced row is taken out and put back in its place.
template <class T, class Less>
void putSorted(Document& d, uint32_t kind, Array<T>& table, int32_t at, const void* row, const Less& less) {
    if (at >= 0) removeRow(d, kind, table, uint32_t(at));
    if (!row) return;
    T r = rowFrom<T>(row);
    uint32_t lo = 0, hi = table.count;
    // Rows mostly come in order (a file read, a paste): try the end first.
    if (hi == 0 || less(table.data[hi - 1], r)) lo = hi;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (less(table.data[mid], r))
            lo = mid + 1;
        else
            hi = mid;
    }
    insertRow(d, kind, table, lo, r);
}

StoredClip* clipForWrite(Document& d, uint32_t id) {
    int32_t at = findRow(d.contents, d.index[kRecordClipContent], id);
    return at < 0 ? nullptr : &d.contents.data[at];
}

StoredLane* laneForWrite(Document& d, uint32_t id) {
    int32_t at = findRow(d.lanes, d.index[kRecordAutomationLane], id);
    return at < 0 ? nullptr : &d.lanes.data[at];
}

StoredAutoClip* autoClipForWrite(Document& d, uint32_t id) {
    int32_t at = findRow(d.autoContents, d.index[kRecordAutoContent], id);
    return at < 0 ? nullptr : &d.autoContents.data[at];
}

void touchClip(Document& d, uint32_t clip) {
    if (StoredClip* c = clipForWrite(d, clip)) ++c->revision;
}

void touchLane(Document& d, uint32_t lane) {
    if (StoredLane* l = laneForWrite(d, lane)) ++l->revision;
}

void touchLaneOfAutoClip(Document& d, uint32_t clip) {
    if (const StoredAutoClip* c = autoClipForWrite(d, clip)) touchLane(d, c->laneId);
}

void putTrack(Document& d, uint32_t key, int32_t at, const void* row, uint32_t insertAt) {
    if (!row) {
        if (at >= 0) removeRow(d, kRecordTrack, d.tracks, uint32_t(at));
        return;
    }
    Track t = rowFrom<Track>(row);
    uint32_t id = t.id;
    KV_CHECK_MSG(id == key, "t.id == key");
    if (at < 0) {
        insertRow(d, kRecordTrack, d.tracks, insertAt, t);
        return;
    }
    KV_CHECK_MSG(isTrackRowValid(d, t), "isTrackRowValid(t)");
    d.tracks[uint32_t(at)] = t;
    d.refreshTrackPitches(key, true);
}

void putClip(Document& d, int32_t at, const void* row, uint32_t insertAt) {
    if (row) {
        ClipContent r = rowFrom<ClipContent>(row);
        r.reserved = 0;  // never stored
        if (at >= 0) {
            StoredClip& c = d.contents[uint32_t(at)];
            KV_CHECK_MSG(c.trackId == r.trackId || c.notes.count == 0,
                         "contents[i].trackId == r.trackId || contents[i].notes.count == 0");
            static_cast<ClipContent&>(c) = r;
            ++c.revision;
        } else {
            StoredClip c;
            std::memset(static_cast<void*>(&c), 0, sizeof c);
            static_cast<ClipContent&>(c) = r;
            c.notes.init(d.allocator);
            c.chords.init(d.allocator);
            insertRow(d, kRecordClipContent, d.contents, insertAt, c);
        }
    } else if (at >= 0) {
        StoredClip& c = d.contents[uint32_t(at)];
        KV_CHECK_MSG(c.notes.count == 0, "contents[i].notes.count == 0");
        KV_CHECK_MSG(c.chords.count == 0, "contents[i].chords.count == 0");
        c.notes.free();
        c.chords.free();
        removeRow(d, kRecordClipContent, d.contents, uint32_t(at));
    }
}

void putTempo(Document& d, uint32_t key, int32_t at, const void* row) {
    if (row) {
        TempoPointRow r = rowFrom<TempoPointRow>(row);
        d.tempo.set(r.tick, r.bpm, r.ramp != 0);
    } else if (at >= 0) {
        KV_CHECK(key != 0);
        d.tempo.remove(d.tempo.points[uint32_t(at)].tick);
    }
}

void putMeter(Document& d, uint32_t key, int32_t at, const void* row) {
    if (row) {
        Meter m = rowFrom<Meter>(row);
        d.meters.set(m.bar, m.numerator, m.denominator, m.pickup != 0);
    } else if (at >= 0) {
        KV_CHECK(key != 0);
        d.meters.remove(key);
    }
}

bool isVideoSource(const MediaSource& s) { return MediaSources::isYouTubePath(s.path) || s.videoId[0] != 0; }

void putRecording(Document& d, int32_t at, const void* row, uint32_t insertAt) {
    if (!row) {
        if (at >= 0) removeRow(d, kRecordRecordingPlacement, d.recordings, uint32_t(at));
        return;
    }
    RecordingPlacement r = rowFrom<RecordingPlacement>(row);
    Array<RecordingPlacement>& table = d.recordings;
    if (at >= 0) {
        // The picture bit belongs to the stored row.
        r.flags = uint8_t((r.flags & ~kRecordingPicture) | (table[uint32_t(at)].flags & kRecordingPicture));
        table[uint32_t(at)] = r;
    } else {
        uint32_t count = table.count;
        if (r.flags & kRecordingPicture)
            insertAt = count;
        else if (count && (table[count - 1].flags & kRecordingPicture) && insertAt > count - 1)
            insertAt = count - 1;  // never behind the picture
        insertRow(d, kRecordRecordingPlacement, table, insertAt, r);
    }
    if (r.flags & kRecordingPicture) {
        MediaSource* s = MediaSources::byId(&d.media, int32_t(r.source));
        if (s && s->frameCount == 0 && !isVideoSource(*s)) s->picture = 1;
    }
}

void putLane(Document& d, uint32_t key, int32_t at, const void* row, uint32_t insertAt) {
    if (row) {
        AutomationLane r = rowFrom<AutomationLane>(row);
        if (at >= 0) {
            StoredLane& l = d.lanes[uint32_t(at)];
            KV_CHECK_MSG(l.trackId == r.trackId && l.target == r.target,
                         "l.trackId == r.trackId && l.target == r.target");
            l.number = r.number;
            l.lane = r.lane;
            l.flags = r.flags;
            l.node = r.node;
            ++l.revision;
        } else {
            StoredLane l;
            static_cast<AutomationLane&>(l) = r;
            l.revision = 0;
            insertRow(d, kRecordAutomationLane, d.lanes, insertAt, l);
        }
    } else if (at >= 0) {
        for (const StoredAutoClip& c : d.autoContents) KV_CHECK_MSG(c.laneId != key, "c.laneId != key");
        removeRow(d, kRecordAutomationLane, d.lanes, uint32_t(at));
    }
}

void putAutoClip(Document& d, int32_t at, const void* row, uint32_t insertAt) {
    if (row) {
        AutoContent r = rowFrom<AutoContent>(row);
        if (at >= 0) {
            StoredAutoClip& c = d.autoContents[uint32_t(at)];
            KV_CHECK_MSG(c.laneId == r.laneId, "autoContents[i].laneId == r.laneId");
            c.length = r.length;
            ++c.revision;
        } else {
            StoredAutoClip c;
            std::memset(static_cast<void*>(&c), 0, sizeof c);
            static_cast<AutoContent&>(c) = r;
            c.points.init(d.allocator);
            insertRow(d, kRecordAutoContent, d.autoContents, insertAt, c);
        }
        touchLane(d, r.laneId);
    } else if (at >= 0) {
        StoredAutoClip& c = d.autoContents[uint32_t(at)];
        KV_CHECK_MSG(c.points.count == 0, "autoContents[i].points.count == 0");
        uint32_t lane = c.laneId;
        c.points.free();
        removeRow(d, kRecordAutoContent, d.autoContents, uint32_t(at));
        touchLane(d, lane);
    }
}

void putAutoPlacement(Document& d, int32_t at, const void* row, uint32_t insertAt) {
    if (at >= 0) touchLaneOfAutoClip(d, d.autoPlacements[uint32_t(at)].clip);
    putPlain(d, kRecordAutoPlacement, d.autoPlacements, at, row, insertAt);
    if (row) touchLaneOfAutoClip(d, rowFrom<AutoPlacement>(row).clip);
}

void putSlur(Document& d, int32_t at, const void* row, uint32_t insertAt) {
    if (at >= 0) touchClip(d, d.slurs[uint32_t(at)].clip);
    putPlain(d, kRecordSlur, d.slurs, at, row, insertAt);
    if (row) touchClip(d, rowFrom<Slur>(row).clip);
}

bool markerBefore(const Marker& a, const Marker& b) { return a.tick != b.tick ? a.tick < b.tick : a.id < b.id; }
bool keyBefore(const KeySignature& a, const KeySignature& b) { return a.bar < b.bar; }
template <class T>
bool ownerBefore(const T& a, const T& b) {
    return a.owner != b.owner ? a.owner < b.owner : a.id < b.id;
}

}  // namespace

bool Document::put(uint32_t kind, uint32_t key, const void* row, void* oldOut, int32_t* outIndex, uint32_t at) {
    uint32_t count = 0;
    int32_t i = find(kind, key, &count);
    if (i >= 0 && oldOut) get(kind, key, oldOut);
    if (outIndex) *outIndex = i;
    uint32_t insertAt = at < count ? at : count;

    switch (kind) {
        case kRecordTrack: putTrack(*this, key, i, row, insertAt); break;
        case kRecordVoice: putPlain(*this, kind, voices, i, row, insertAt); break;
        case kRecordClipContent: putClip(*this, i, row, insertAt); break;
        case kRecordPlacement: putPlain(*this, kind, placements, i, row, insertAt); break;
        case kRecordTempoPoint: putTempo(*this, key, i, row); break;
        case kRecordMeter: putMeter(*this, key, i, row); break;
        case kRecordRecordingPlacement: putRecording(*this, i, row, insertAt); break;
        case kRecordSyncPin: putPlain(*this, kind, syncPins, i, row, insertAt); break;
        case kRecordAutomationLane: putLane(*this, key, i, row, insertAt); break;
        case kRecordMarker: putSorted(*this, kind, markers, i, row, markerBefore); break;
        case kRecordAutoContent: putAutoClip(*this, i, row, insertAt); break;
        case kRecordAutoPlacement: putAutoPlacement(*this, i, row, insertAt); break;
        case kRecordKeySignature: putSorted(*this, kind, keys, i, row, keyBefore); break;
        case kRecordPatchNode: putSorted(*this, kind, patches, i, row, ownerBefore<PatchNode>); break;
        case kRecordPatchWire: putSorted(*this, kind, wires, i, row, ownerBefore<PatchWire>); break;
        case kRecordBus: putPlain(*this, kind, buses, i, row, insertAt); break;
        case kRecordSend: putPlain(*this, kind, sends, i, row, insertAt); break;
        case kRecordScoreStyle: putPlain(*this, kind, styles, i, row, insertAt); break;
        case kRecordPresentation: putPlain(*this, kind, presentations, i, row, insertAt); break;
        case kRecordPlaylist:
            putPlain(*this, kind, playlists, i, row, insertAt);
            if (!row && i >= 0 && playlistOn == key) playlistOn = 0;
            break;
        case kRecordPlaylistStep: putPlain(*this, kind, playlistSteps, i, row, insertAt); break;
        case kRecordTake: putPlain(*this, kind, takes, i, row, insertAt); break;
        case kRecordSongInfo: putPlain(*this, kind, songInfos, i, row, insertAt); break;
        case kRecordSmartPart: putPlain(*this, kind, smartParts, i, row, insertAt); break;
        case kRecordTuplet: putPlain(*this, kind, tuplets, i, row, insertAt); break;
        case kRecordSlur: putSlur(*this, i, row, insertAt); break;
        case kRecordClef: putPlain(*this, kind, clefs, i, row, insertAt); break;
        case kRecordReadBar: putPlain(*this, kind, readBars, i, row, insertAt); break;
        case kRecordIgnoreZone:
            putPlain(*this, kind, ignoreZones, i, row, insertAt);
            ++sheets.revision;
            break;
        case kRecordMaster: putPlain(*this, kind, masters, i, row, insertAt); break;
        case kRecordLayer: putPlain(*this, kind, layers, i, row, insertAt); break;
        default: break;
    }
    if (kind == kRecordTempoPoint || kind == kRecordRecordingPlacement || kind == kRecordSyncPin) rebuildSyncTempo();
    ++revision;
    return i >= 0;
}

}  // namespace kv

// Many rows of one kind at once, with the outcome of one put after another:
// deletes take every row out in one pass over the table, new rows of a
// sorted kind are merged in in one pass, and the key index is rebuilt once,
// instead of moving the rest of the table for every row.

namespace kv {

namespace {

// Calls f with the kind's table; false for the two maps and unknown kinds.
template <class F>
bool withTable(Document& d, uint32_t kind, F&& f) {
    switch (kind) {
        case kRecordTrack: f(d.tracks); return true;
        case kRecordVoice: f(d.voices); return true;
        case kRecordClipContent: f(d.contents); return true;
        case kRecordPlacement: f(d.placements); return true;
        case kRecordRecordingPlacement: f(d.recordings); return true;
        case kRecordSyncPin: f(d.syncPins); return true;
        case kRecordAutomationLane: f(d.lanes); return true;
        case kRecordMarker: f(d.markers); return true;
        case kRecordAutoContent: f(d.autoContents); return true;
        case kRecordAutoPlacement: f(d.autoPlacements); return true;
        case kRecordKeySignature: f(d.keys); return true;
        case kRecordPatchNode: f(d.patches); return true;
        case kRecordPatchWire: f(d.wires); return true;
        case kRecordBus: f(d.buses); return true;
        case kRecordSend: f(d.sends); return true;
        case kRecordScoreStyle: f(d.styles); return true;
        case kRecordPresentation: f(d.presentations); return true;
        case kRecordPlaylist: f(d.playlists); return true;
        case kRecordPlaylistStep: f(d.playlistSteps); return true;
        case kRecordTake: f(d.takes); return true;
        case kRecordSongInfo: f(d.songInfos); return true;
        case kRecordSmartPart: f(d.smartParts); return true;
        case kRecordTuplet: f(d.tuplets); return true;
        case kRecordSlur: f(d.slurs); return true;
        case kRecordClef: f(d.clefs); return true;
        case kRecordReadBar: f(d.readBars); return true;
        case kRecordIgnoreZone: f(d.ignoreZones); return true;
        case kRecordMaster: f(d.masters); return true;
        case kRecordLayer: f(d.layers); return true;
        default: return false;
    }
}

// Counts marked positions below a position, so that each delete of a batch
// reports the place its row had when the ones before it were gone.
struct PositionCounts {
    Array<uint32_t> tree;  // Fenwick tree over positions 1..n

    void init(Allocator* a, uint32_t n) {
        tree.init(a);
        tree.pushZeroed(n + 1);
    }
    void add(uint32_t at) {
        for (uint32_t i = at + 1; i < tree.count; i += i & (0u - i)) ++tree.data[i];
    }
    uint32_t below(uint32_t at) const {
        uint32_t sum = 0;
        for (uint32_t i = at; i > 0; i -= i & (0u - i)) sum += tree.data[i];
        return sum;
    }
};

// What a delete of the row at `at` does besides taking the row out: the
// checks and upkeep of put, kind by kind.
template <class T>
void beforeRowGoes(Document& d, uint32_t kind, T& row) {
    if constexpr (std::is_same_v<T, StoredClip>) {
        KV_CHECK_MSG(row.notes.count == 0, "contents[i].notes.count == 0");
        KV_CHECK_MSG(row.chords.count == 0, "contents[i].chords.count == 0");
        row.notes.free();
        row.chords.free();
    } else if constexpr (std::is_same_v<T, StoredAutoClip>) {
        KV_CHECK_MSG(row.points.count == 0, "autoContents[i].points.count == 0");
        row.points.free();
        touchLane(d, row.laneId);
    } else if constexpr (std::is_same_v<T, AutoPlacement>) {
        touchLaneOfAutoClip(d, row.clip);
    } else if constexpr (std::is_same_v<T, Slur>) {
        touchClip(d, row.clip);
    } else if constexpr (std::is_same_v<T, Playlist>) {
        if (d.playlistOn == row.id) d.playlistOn = 0;
    }
    (void)kind;
}

// A lane may go only when no automation clip is left on it.
void checkLanesUnused(Document& d, const Array<uint32_t>& lanes) {
    if (!lanes.count) return;
    Array<uint32_t> sorted;
    sorted.init(d.allocator);
    sorted.pushMany(lanes.data, lanes.count);
    std::sort(sorted.begin(), sorted.end());
    for (const StoredAutoClip& c : d.autoContents)
        KV_CHECK_MSG(!std::binary_search(sorted.begin(), sorted.end(), c.laneId), "c.laneId != key");
    sorted.free();
}

// The batch's keys by key, each with its first place in the batch. Ids are
// handed out in sequence, so a batch's keys mostly lie close together: then
// a plain array over their range, else open addressing over a power-of-two
// table at most half full.
struct BatchKeys {
    struct Entry {
        uint32_t key;
        uint32_t at1;  // place + 1; 0 = empty
    };
    Array<Entry> table;
    Array<uint32_t> direct;  // at1 of key least + i, when the keys are close
    uint32_t least;

    void init(Allocator* a, const uint32_t* keys, uint32_t n) {
        table.init(a);
        direct.init(a);
        least = UINT32_MAX;
        uint32_t most = 0;
        for (uint32_t i = 0; i < n; ++i) {
            least = std::min(least, keys[i]);
            most = std::max(most, keys[i]);
        }
        if (n && uint64_t(most - least) < 4 * uint64_t(n) + 64) {
            direct.pushZeroed(most - least + 1);
            for (uint32_t i = n; i-- > 0;) direct.data[keys[i] - least] = i + 1;  // the first place wins
            return;
        }
        uint32_t capacity = 16;
        while (capacity < 2 * n) capacity *= 2;
        table.pushZeroed(capacity);
        for (uint32_t i = 0; i < n; ++i) {
            Entry* e = probe(keys[i]);
            if (!e->at1) *e = Entry{keys[i], i + 1};  // a key given again deletes nothing more
        }
    }
    void free() {
        table.free();
        direct.free();
    }
    // Place + 1 of the key in the batch; 0 when not in it.
    uint32_t placeOf(uint32_t key) {
        if (direct.count) return key - least < direct.count ? direct.data[key - least] : 0;
        const Entry* e = probe(key);
        return e->at1;
    }
    Entry* probe(uint32_t key) {
        const uint32_t mask = table.count - 1;
        uint32_t i = uint32_t(mix64(key)) & mask;
        while (table.data[i].at1 && table.data[i].key != key) i = (i + 1) & mask;
        return &table.data[i];
    }
};

template <class T>
uint32_t deleteRowsOf(Document& d, uint32_t kind, Array<T>& table, const uint32_t* keys, uint32_t n,
                      unsigned char* oldOut, int32_t* outIndex) {
    const uint32_t size = recordSize(kind);
    // One walk of the table finds the row of each key (keys are distinct
    // within a table; a key given twice deletes nothing the second time),
    // does the upkeep of each going row and closes the gaps behind it.
    Array<int32_t> rowOf;  // per key of the batch, in batch order
    rowOf.init(d.allocator);
    rowOf.grow(n);
    rowOf.count = n;
    for (uint32_t i = 0; i < n; ++i) rowOf.data[i] = -1;
    if (kind == kRecordAutomationLane) {
        Array<uint32_t> lanes;
        lanes.init(d.allocator);
        for (uint32_t i = 0; i < n; ++i)
            if (d.find(kind, keys[i], nullptr) >= 0) lanes.push(keys[i]);
        checkLanesUnused(d, lanes);
        lanes.free();
    }
    BatchKeys batch;
    batch.init(d.allocator, keys, n);
    uint32_t kept = 0, existed = 0;
    for (uint32_t at = 0; at < table.count; ++at) {
        T& row = table.data[at];
        const uint32_t at1 = batch.placeOf(rowKey(&row));
        if (at1 && rowOf.data[at1 - 1] < 0) {
            const uint32_t i = at1 - 1;
            rowOf.data[i] = int32_t(at);
            ++existed;
            if (oldOut) {
                unsigned char* out = oldOut + uint64_t(i) * size;
                std::memcpy(out, &row, size);
                if (kind == kRecordClipContent) std::memset(out + offsetof(ClipContent, reserved), 0, 4);
            }
            beforeRowGoes(d, kind, row);
            continue;
        }
        if (kept != at) std::memcpy(static_cast<void*>(&table.data[kept]), &row, sizeof(T));
        ++kept;
    }
    table.count = kept;
    batch.free();
    d.index[kind].stale = true;  // rebuilt once, on the next find
    if (outIndex) {
        // Where each row was when the rows deleted before it had gone.
        PositionCounts counts;
        counts.init(d.allocator, kept + existed);
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t at = rowOf.data[i];
            outIndex[i] = at < 0 ? -1 : int32_t(uint32_t(at) - counts.below(uint32_t(at)));
            if (at >= 0) counts.add(uint32_t(at));
        }
        counts.tree.free();
    }
    rowOf.free();
    return existed;
}

// Sorted kinds: the order new rows are merged in by.
template <class T>
bool sortsBefore(uint32_t kind, const T& a, const T& b) {
    if constexpr (std::is_same_v<T, Marker>) return markerBefore(a, b);
    if constexpr (std::is_same_v<T, KeySignature>) return keyBefore(a, b);
    if constexpr (std::is_same_v<T, PatchNode> || std::is_same_v<T, PatchWire>) return ownerBefore<T>(a, b);
    (void)kind;
    return false;
}

bool isSortedKind(uint32_t kind) {
    return kind == kRecordMarker || kind == kRecordKeySignature || kind == kRecordPatchNode || kind == kRecordPatchWire;
}

// Kinds whose new rows simply go to the end of the table, or into their
// sorted place, with no more to do than the upkeep below.
bool takesNewRowsInBulk(uint32_t kind) {
    switch (kind) {
        case kRecordTrack:
        case kRecordClipContent:
        case kRecordTempoPoint:
        case kRecordMeter:
        case kRecordRecordingPlacement:
        case kRecordAutomationLane:
        case kRecordAutoContent: return false;
        default: return kind >= 1 && kind <= kRecordKindCount;
    }
}

template <class T>
void insertNewRows(Document& d, uint32_t kind, Array<T>& table, const unsigned char* rows, uint32_t n) {
    const uint32_t size = recordSize(kind);
    const uint32_t old = table.count;
    table.grow(uint64_t(old) + n);
    auto rowAt = [&](uint32_t i) {
        T r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        std::memcpy(static_cast<void*>(&r), rows + uint64_t(i) * size, size);
        return r;
    };
    if (!isSortedKind(kind)) {
        for (uint32_t i = 0; i < n; ++i) {
            const T r = rowAt(i);
            table.data[old + i] = r;
            if constexpr (std::is_same_v<T, Slur>) touchClip(d, r.clip);
            if constexpr (std::is_same_v<T, AutoPlacement>) touchLaneOfAutoClip(d, r.clip);
        }
        table.count = old + n;
        d.index[kind].stale = true;
        return;
    }
    // Each new row goes before the first row that does not sort below it;
    // keys are distinct, so no two rows sort alike and the outcome is the
    // merge of the sorted new rows into the table. The new rows are sorted
    // by small keys, then gathered in that order.
    auto before = [kind](const T& a, const T& b) { return sortsBefore(kind, a, b); };
    Array<KeyOrder> keys;
    keys.init(d.allocator);
    keys.grow(n);
    keys.count = n;
    int64_t least = 0;
    if constexpr (std::is_same_v<T, Marker>) {
        least = INT64_MAX;
        for (uint32_t i = 0; i < n; ++i) least = std::min(least, rowAt(i).tick);
    }
    uint64_t most = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const T r = rowAt(i);
        KeyOrder k{0, 0, i};
        if constexpr (std::is_same_v<T, Marker>) k = KeyOrder{uint64_t(r.tick) - uint64_t(least), r.id, i};
        if constexpr (std::is_same_v<T, KeySignature>) k = KeyOrder{r.bar, 0, i};
        if constexpr (std::is_same_v<T, PatchNode> || std::is_same_v<T, PatchWire>) k = KeyOrder{r.owner, r.id, i};
        keys.data[i] = k;
        most = std::max(most, k.key);
    }
    sortKeyOrders(d.allocator, keys.data, n, bitsFor(most));
    // The rows in that order, gathered from wherever the batch has them.
    auto gather = [&](T* out) {
        constexpr uint32_t kAhead = 8;
        for (uint32_t i = 0; i < n; ++i) {
            if (i + kAhead < n) {
                const unsigned char* soon = rows + uint64_t(keys.data[i + kAhead].at) * size;
                __builtin_prefetch(soon);
                __builtin_prefetch(soon + size - 1);
            }
            const unsigned char* from = rows + uint64_t(keys.data[i].at) * size;
            if (size == sizeof(T))
                std::memcpy(static_cast<void*>(&out[i]), from, sizeof(T));
            else
                out[i] = rowAt(keys.data[i].at);
        }
    };
    if (old == 0) {
        // Nothing to merge with: the sorted rows are the table.
        gather(table.data);
        table.count = n;
        keys.free();
        d.index[kind].stale = true;
        return;
    }
    Array<T> added;
    added.init(d.allocator);
    added.grow(n);
    gather(added.data);
    added.count = n;
    keys.free();
    uint32_t to = old + n, from = old, add = n;
    while (add > 0) {
        const T& next = added.data[add - 1];
        if (from > 0 && before(next, table.data[from - 1])) {
            table.data[--to] = table.data[--from];
        } else {
            table.data[--to] = next;
            --add;
        }
    }
    table.count = old + n;
    added.free();
    d.index[kind].stale = true;
}

}  // namespace

uint32_t Document::deleteRows(uint32_t kind, const uint32_t* keys, uint32_t n, void* oldOut, int32_t* outIndex) {
    auto* old = static_cast<unsigned char*>(oldOut);
    uint32_t existed = 0;
    const bool bulk = n >= 2 && withTable(*this, kind, [&](auto& table) {
                          existed = deleteRowsOf(*this, kind, table, keys, n, old, outIndex);
                      });
    if (!bulk) {
        const uint32_t size = recordSize(kind);
        for (uint32_t i = 0; i < n; ++i)
            existed += put(kind, keys[i], nullptr, old ? old + uint64_t(i) * size : nullptr,
                           outIndex ? &outIndex[i] : nullptr, 0);
        return existed;
    }
    if (kind == kRecordIgnoreZone) sheets.revision += n;
    if (kind == kRecordRecordingPlacement || kind == kRecordSyncPin) rebuildSyncTempo();
    revision += n;
    return existed;
}

uint32_t Document::putRows(uint32_t kind, const void* rows, uint32_t n, void* oldOut, int32_t* outIndex) {
    const auto* bytes = static_cast<const unsigned char*>(rows);
    const uint32_t size = recordSize(kind);
    // The quick way takes only keys that are all new and distinct.
    bool allNew = n >= 2 && takesNewRowsInBulk(kind);
    if (allNew) {
        Array<KeyOrder> keys;
        keys.init(allocator);
        keys.grow(n);
        keys.count = n;
        for (uint32_t i = 0; i < n; ++i) keys.data[i] = KeyOrder{rowKey(bytes + uint64_t(i) * size), 0, i};
        sortKeyOrders(allocator, keys.data, n, 32);
        for (uint32_t i = 0; allNew && i < n; ++i)
            allNew = (i == 0 || keys.data[i].key != keys.data[i - 1].key) && find(kind, uint32_t(keys.data[i].key), nullptr) < 0;
        keys.free();
    }
    if (!allNew) {
        uint32_t existed = 0;
        auto* old = static_cast<unsigned char*>(oldOut);
        for (uint32_t i = 0; i < n; ++i)
            existed += put(kind, rowKey(bytes + uint64_t(i) * size), bytes + uint64_t(i) * size,
                           old ? old + uint64_t(i) * size : nullptr, outIndex ? &outIndex[i] : nullptr, UINT32_MAX);
        return existed;
    }
    withTable(*this, kind, [&](auto& table) { insertNewRows(*this, kind, table, bytes, n); });
    for (uint32_t i = 0; outIndex && i < n; ++i) outIndex[i] = -1;
    if (kind == kRecordIgnoreZone) sheets.revision += n;
    if (kind == kRecordSyncPin) rebuildSyncTempo();
    revision += n;
    return 0;
}

}  // namespace kv
