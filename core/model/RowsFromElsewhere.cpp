#include <cmath>
#include <cstring>

#include "core/model/Document.h"
#include "core/model/DocumentTables.h"
#include "core/model/RowText.h"

// Rows that were made against another copy of the song (a merge, taking a
// change back, a live session) are checked here before Document::put sees
// them: a row that passes never trips one of put's fatal checks.

namespace kv {

namespace {

template <class T>
T rowAs(const void* bytes) {
    T r;
    std::memcpy(static_cast<void*>(&r), bytes, sizeof r);
    return r;
}

bool hasTerminator(const char* field, uint32_t width) { return std::memchr(field, 0, width) != nullptr; }

bool isSingleRowKind(uint32_t kind) {
    return kind == kRecordScoreStyle || kind == kRecordSongInfo || kind == kRecordMaster;
}

bool recordingFits(const Document& d, uint32_t key, const RecordingPlacement& r) {
    const MediaSource* s = MediaSources::byId(&d.media, int32_t(r.source));
    if (!s || r.flags > (kRecordingMuted | kRecordingPicture) || !std::isfinite(r.start)) return false;
    if (!(r.flags & kRecordingPicture)) return true;
    bool sound = s->frameCount > 0 || s->overviewFrames > 0;
    if (sound || MediaSources::isYouTubePath(s->path) || s->videoId[0] != 0) return false;
    // One picture at most, and it is the last row.
    uint32_t n = d.recordings.count;
    return n == 0 || !(d.recordings[n - 1].flags & kRecordingPicture) || d.recordings[n - 1].id == key;
}

bool wireFits(const Document& d, const PatchWire& w) {
    const PatchNode* from = d.patchById(w.from);
    const PatchNode* to = d.patchById(w.to);
    return from && to && from->owner == w.owner && to->owner == w.owner && isAllZero(w.reserved, sizeof w.reserved);
}

bool takeFits(const Document& d, const Take& t) {
    const Placement* p = d.placementById(t.instance);
    const StoredClip* c = d.clipById(t.content);
    const Voice* v = p ? d.voiceById(p->voice) : nullptr;
    return v && c && v->trackId == c->trackId && t.number != 0;
}

bool trackFits(const Document& d, const Track& t) {
    // A new track gets the checks a replaced one gets, less the kind it keeps.
    return d.trackById(t.id) ? isTrackRowValid(d, t) : isTrackContentValid(d, t);
}

bool clipFits(const Document& d, const ClipContent& c) {
    return c.length > 0 && d.trackById(c.trackId) && ClipMods::isValid(c.mods, c.length) &&
           hasTerminator(c.name, sizeof c.name) && ClipRead::isValid(c.read);
}

bool contentFits(const Document& d, uint32_t kind, uint32_t key, const void* row) {
    switch (kind) {
        case kRecordTrack: return trackFits(d, rowAs<Track>(row));
        case kRecordVoice: return d.trackById(rowAs<Voice>(row).trackId) != nullptr;
        case kRecordClipContent: return clipFits(d, rowAs<ClipContent>(row));
        case kRecordPlacement: {
            Placement p = rowAs<Placement>(row);
            return p.start >= 0 && p.span >= 0 && d.voiceById(p.voice) && d.clipById(p.clip) &&
                   p.flags <= kPlacementMuted;
        }
        case kRecordTempoPoint: {
            TempoPointRow t = rowAs<TempoPointRow>(row);
            return t.tick >= 0 && uint64_t(t.tick) == key && t.ramp <= 1 && std::isfinite(t.bpm) && t.bpm > 0.0 &&
                   t.bpm < 10000.0;
        }
        case kRecordMeter: {
            Meter m = rowAs<Meter>(row);
            return m.bar == key && isMeterValid(m.numerator, m.denominator) &&
                   (m.pickup == 0 || (m.pickup == 1 && m.bar == 0)) && m.reserved == 0;
        }
        case kRecordRecordingPlacement: return recordingFits(d, key, rowAs<RecordingPlacement>(row));
        case kRecordSyncPin: {
            SyncPin p = rowAs<SyncPin>(row);
            return d.recordingById(p.recording) && p.tick >= 0 && std::isfinite(p.seconds);
        }
        case kRecordAutomationLane: return d.isLaneValid(rowAs<AutomationLane>(row));
        case kRecordMarker: {
            Marker m = rowAs<Marker>(row);
            return m.tick >= 0 && hasTerminator(m.name, sizeof m.name) && hasTerminator(m.cue, sizeof m.cue);
        }
        case kRecordAutoContent: {
            AutoContent c = rowAs<AutoContent>(row);
            return c.length >= 1 && d.laneById(c.laneId);
        }
        case kRecordAutoPlacement: {
            AutoPlacement p = rowAs<AutoPlacement>(row);
            return p.start >= 0 && p.span >= 0 && d.automationClipById(p.clip);
        }
        case kRecordKeySignature: {
            KeySignature k = rowAs<KeySignature>(row);
            return k.bar == key && k.fifths >= -7 && k.fifths <= 7 && k.minor <= 1;
        }
        case kRecordPatchNode: {
            PatchNode n = rowAs<PatchNode>(row);
            return PatchNode::isValid(n) && d.isTrackOrBus(n.owner);
        }
        case kRecordPatchWire: return wireFits(d, rowAs<PatchWire>(row));
        case kRecordBus: {
            Bus b = rowAs<Bus>(row);
            return Bus::isValid(b) && !d.trackById(b.id);
        }
        case kRecordSend: {
            Send s = rowAs<Send>(row);
            return Send::isValid(s) && d.trackById(s.track) && d.busById(s.bus);
        }
        case kRecordScoreStyle: return ScoreStyle::isValid(rowAs<ScoreStyle>(row));
        case kRecordPresentation: return Presentation::isValid(rowAs<Presentation>(row));
        case kRecordPlaylist: return Playlist::isValid(rowAs<Playlist>(row));
        case kRecordPlaylistStep: {
            PlaylistStep s = rowAs<PlaylistStep>(row);
            return PlaylistStep::isValid(s) && d.playlistById(s.playlist);
        }
        case kRecordTake: return takeFits(d, rowAs<Take>(row));
        case kRecordSongInfo: return SongInfo::isValid(rowAs<SongInfo>(row));
        case kRecordSmartPart: return d.isSmartPartValid(rowAs<SmartPart>(row));
        case kRecordTuplet: return d.isRhythmValid(rowAs<Tuplet>(row), false);
        case kRecordSlur: return d.isSlurValid(rowAs<Slur>(row));
        case kRecordClef: return d.isClefValid(rowAs<Clef>(row));
        case kRecordReadBar: return d.isReadBarValid(rowAs<ReadBar>(row));
        case kRecordIgnoreZone: return IgnoreZone::isValid(rowAs<IgnoreZone>(row));
        case kRecordMaster: return Master::isValid(rowAs<Master>(row));
        case kRecordLayer: return Layer::isValid(rowAs<Layer>(row));
        default: return false;
    }
}

// Fields a row from elsewhere may not change on a row that exists here.
bool changeAllowed(const Document& d, uint32_t kind, uint32_t key, const void* row) {
    switch (kind) {
        case kRecordClipContent: {
            const StoredClip* c = d.clipById(key);
            return c->trackId == rowAs<ClipContent>(row).trackId || c->notes.count == 0;
        }
        case kRecordRecordingPlacement: {
            const RecordingPlacement* r = d.recordingById(key);
            return ((r->flags ^ rowAs<RecordingPlacement>(row).flags) & kRecordingPicture) == 0;
        }
        case kRecordAutomationLane: {
            const StoredLane* l = d.laneById(key);
            AutomationLane n = rowAs<AutomationLane>(row);
            return l->trackId == n.trackId && l->target == n.target;
        }
        case kRecordAutoContent: return d.automationClipById(key)->laneId == rowAs<AutoContent>(row).laneId;
        default: return true;
    }
}

bool deleteAllowed(const Document& d, uint32_t kind, uint32_t key) {
    switch (kind) {
        case kRecordClipContent: {
            const StoredClip* c = d.clipById(key);
            return c->notes.count == 0 && c->chords.count == 0;
        }
        case kRecordTempoPoint:
        case kRecordMeter: return key != 0;
        case kRecordAutomationLane:
            for (const StoredAutoClip& c : d.autoContents)
                if (c.laneId == key) return false;
            return true;
        case kRecordAutoContent: return d.automationClipById(key)->points.count == 0;
        default: return true;
    }
}

}  // namespace

bool Document::rowFits(uint32_t kind, uint32_t key, const void* row) const {
    if (!row || kind < 1 || kind > kRecordKindCount) return false;
    // The key word of every image is its key: an id, a tick's low 32 bits or a bar.
    if (rowKey(row) != key) return false;
    if (isIdKeyedKind(kind) && key == 0) return false;
    if (isSingleRowKind(kind) && key != 1) return false;
    return contentFits(*this, kind, key, row);
}

bool Document::mayApplyRow(uint32_t kind, uint32_t key, const void* row) const {
    if (kind < 1 || kind > kRecordKindCount) return false;
    bool exists = find(kind, key, nullptr) >= 0;
    if (row) return rowFits(kind, key, row) && (!exists || changeAllowed(*this, kind, key, row));
    return exists && deleteAllowed(*this, kind, key);
}

}  // namespace kv
