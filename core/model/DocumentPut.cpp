#include <cstring>

#include "core/model/Document.h"
#include "core/model/DocumentTables.h"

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
