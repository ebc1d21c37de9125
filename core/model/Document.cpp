#include "core/model/Document.h"

#include <cstring>

#include "core/model/DocumentTables.h"
#include "core/model/DrumPieces.h"

namespace kv {

namespace {

template <class T>
TableView viewOf(const Array<T>& a) {
    return {reinterpret_cast<const unsigned char*>(a.data), a.count, uint32_t(sizeof(T))};
}

}  // namespace

bool tableView(const Document& d, uint32_t kind, TableView* out) {
    switch (kind) {
        case kRecordTrack: *out = viewOf(d.tracks); return true;
        case kRecordVoice: *out = viewOf(d.voices); return true;
        case kRecordClipContent: *out = viewOf(d.contents); return true;
        case kRecordPlacement: *out = viewOf(d.placements); return true;
        case kRecordRecordingPlacement: *out = viewOf(d.recordings); return true;
        case kRecordSyncPin: *out = viewOf(d.syncPins); return true;
        case kRecordAutomationLane: *out = viewOf(d.lanes); return true;
        case kRecordMarker: *out = viewOf(d.markers); return true;
        case kRecordAutoContent: *out = viewOf(d.autoContents); return true;
        case kRecordAutoPlacement: *out = viewOf(d.autoPlacements); return true;
        case kRecordKeySignature: *out = viewOf(d.keys); return true;
        case kRecordPatchNode: *out = viewOf(d.patches); return true;
        case kRecordPatchWire: *out = viewOf(d.wires); return true;
        case kRecordBus: *out = viewOf(d.buses); return true;
        case kRecordSend: *out = viewOf(d.sends); return true;
        case kRecordScoreStyle: *out = viewOf(d.styles); return true;
        case kRecordPresentation: *out = viewOf(d.presentations); return true;
        case kRecordPlaylist: *out = viewOf(d.playlists); return true;
        case kRecordPlaylistStep: *out = viewOf(d.playlistSteps); return true;
        case kRecordTake: *out = viewOf(d.takes); return true;
        case kRecordSongInfo: *out = viewOf(d.songInfos); return true;
        case kRecordSmartPart: *out = viewOf(d.smartParts); return true;
        case kRecordTuplet: *out = viewOf(d.tuplets); return true;
        case kRecordSlur: *out = viewOf(d.slurs); return true;
        case kRecordClef: *out = viewOf(d.clefs); return true;
        case kRecordReadBar: *out = viewOf(d.readBars); return true;
        case kRecordIgnoreZone: *out = viewOf(d.ignoreZones); return true;
        case kRecordMaster: *out = viewOf(d.masters); return true;
        case kRecordLayer: *out = viewOf(d.layers); return true;
        default: return false;
    }
}

int32_t findTempoPoint(const TempoMap& map, uint32_t key) {
    const Array<TempoPoint>& p = map.points;
    uint32_t lo = 0, hi = p.count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (p.data[mid].tick < int64_t(key))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < p.count && p.data[lo].tick == int64_t(key)) return int32_t(lo);
    // Ticks past 32 bits share keys with earlier ones; only then is a scan needed.
    if (p.count && p.data[p.count - 1].tick > int64_t(UINT32_MAX))
        for (uint32_t i = 0; i < p.count; ++i)
            if (uint32_t(p.data[i].tick) == key) return int32_t(i);
    return -1;
}

int32_t findMeter(const MeterMap& map, uint32_t bar) {
    const Array<Meter>& m = map.meters;
    uint32_t lo = 0, hi = m.count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (m.data[mid].bar < bar)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < m.count && m.data[lo].bar == bar ? int32_t(lo) : -1;
}

void Document::init(Allocator* a) {
    allocator = allocatorOrDefault(a);
    buildRawNotePieces();
    entities.init(allocator);
    tracks.init(allocator);
    voices.init(allocator);
    contents.init(allocator);
    placements.init(allocator);
    tempo.init(allocator, 120.0);
    meters.init(allocator);
    media.init(allocator);
    initSoundBank(&impulses, allocator);
    initSongFonts(&fonts, allocator);
    PluginBank::init(&plugins, allocator);
    hearWithoutPlugins = 0;
    sheetPoolInit(&sheets, allocator);
    initSoundBank(&captures, allocator);
    kits.init(allocator);
    recordings.init(allocator);
    syncPins.init(allocator);
    lanes.init(allocator);
    markers.init(allocator);
    autoContents.init(allocator);
    autoPlacements.init(allocator);
    keys.init(allocator);
    patches.init(allocator);
    wires.init(allocator);
    buses.init(allocator);
    sends.init(allocator);
    styles.init(allocator);
    presentations.init(allocator);
    playlists.init(allocator);
    playlistSteps.init(allocator);
    takes.init(allocator);
    songInfos.init(allocator);
    smartParts.init(allocator);
    tuplets.init(allocator);
    slurs.init(allocator);
    clefs.init(allocator);
    readBars.init(allocator);
    ignoreZones.init(allocator);
    masters.init(allocator);
    layers.init(allocator);
    smartCache.init(allocator);
    initChordSpanCache(&chordSpanCache, allocator);
    controls.init(allocator);
    outputs.init(allocator);
    practice.init(allocator);
    kept.init(allocator);
    playlistOn = 0;
    syncLeader = 0;
    synced = 0;
    syncedTempo.init(allocator, 120.0);
    recordingMaps.init(allocator);
    loopStart = 0;
    loopEnd = 0;
    loopEnabled = 0;
    std::memset(songId, 0, sizeof songId);
    cover = 0;
    from = 0;
    nextId = 1;
    idEnd = 0;
    revision = 0;
    for (RowIndex& i : index) i.init(allocator);
}

void Document::free() {
    for (StoredClip& c : contents) {
        c.notes.free();
        c.chords.free();
    }
    for (StoredAutoClip& c : autoContents) c.points.free();
    entities.free();
    sheetPoolFree(&sheets);
    tracks.free();
    voices.free();
    contents.free();
    placements.free();
    tempo.free();
    meters.free();
    media.free();
    clearImpulseBank(&impulses);
    freeSongFonts(&fonts);
    PluginBank::free(&plugins);
    clearCaptureBank(&captures);
    kits.free();
    recordings.free();
    syncPins.free();
    lanes.free();
    markers.free();
    autoContents.free();
    autoPlacements.free();
    keys.free();
    patches.free();
    wires.free();
    buses.free();
    sends.free();
    styles.free();
    presentations.free();
    playlists.free();
    playlistSteps.free();
    takes.free();
    songInfos.free();
    smartParts.free();
    tuplets.free();
    slurs.free();
    clefs.free();
    readBars.free();
    ignoreZones.free();
    masters.free();
    layers.free();
    freeSmartPartCache(&smartCache);
    freeChordSpanCache(&chordSpanCache);
    controls.free();
    outputs.free();
    practice.free();
    kept.free();
    syncedTempo.free();
    for (RecordingMap& m : recordingMaps) m.points.free();
    recordingMaps.free();
    for (RowIndex& i : index) i.free();
}

int32_t Document::find(uint32_t kind, uint32_t key, uint32_t* outCount) const {
    if (kind == kRecordTempoPoint) {
        if (outCount) *outCount = tempo.points.count;
        return findTempoPoint(tempo, key);
    }
    if (kind == kRecordMeter) {
        if (outCount) *outCount = meters.meters.count;
        return findMeter(meters, key);
    }
    TableView t;
    if (!tableView(*this, kind, &t)) {
        if (outCount) *outCount = 0;
        return -1;
    }
    if (outCount) *outCount = t.count;
    return index[kind].find(key, t.count, [&t](uint32_t i) { return rowKey(t.data + uint64_t(i) * t.stride); });
}

bool Document::get(uint32_t kind, uint32_t key, void* out) const {
    int32_t at = find(kind, key, nullptr);
    if (at < 0) return false;
    if (kind == kRecordTempoPoint) {
        const TempoPoint& p = tempo.points[uint32_t(at)];
        TempoPointRow row{};
        row.tick = p.tick;
        row.bpm = p.bpm;
        row.ramp = p.ramp;
        std::memcpy(out, &row, sizeof row);
        return true;
    }
    if (kind == kRecordMeter) {
        std::memcpy(out, &meters.meters[uint32_t(at)], sizeof(Meter));
        return true;
    }
    TableView t;
    tableView(*this, kind, &t);
    std::memcpy(out, t.data + uint64_t(at) * t.stride, recordSize(kind));
    if (kind == kRecordClipContent) {
        uint32_t zero = 0;
        std::memcpy(static_cast<unsigned char*>(out) + offsetof(ClipContent, reserved), &zero, sizeof zero);
    }
    return true;
}

bool Document::hasSongId() const {
    for (uint8_t b : songId)
        if (b) return true;
    return false;
}

bool Document::setLoop(int64_t start, int64_t end, bool enabled) {
    if (!(start >= 0 && start < end)) return false;
    loopStart = start;
    loopEnd = end;
    loopEnabled = enabled ? 1 : 0;
    ++revision;
    return true;
}

void Document::setSyncLeader(uint8_t leader) {
    syncLeader = leader;
    rebuildSyncTempo();
    ++revision;
}

}  // namespace kv
