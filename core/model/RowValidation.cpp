#include <initializer_list>

#include "core/model/DeviceKinds.h"
#include "core/model/Document.h"
#include "core/model/DocumentTables.h"
#include "core/model/DrumPieces.h"
#include "core/model/LaneTargets.h"
#include "core/model/Patch.h"
#include "core/model/RowText.h"
#include "core/model/TrackPitch.h"

namespace kv {

namespace {

// Parameters 0..2 of the source (takes, width, attack) are settings, not automation.
constexpr uint32_t kFirstAutomatedSourceParam = 3;

// A node lane automates one parameter of its node's kind; of the two fixed
// kinds only the source's later parameters may be automated.
bool nodeLaneAllowed(const PatchNode& node, uint32_t number) {
    const DeviceKindInfo* info = deviceKindInfo(node.kind);
    if (!info) return false;
    if (info->fixed && (node.kind != kDeviceSource || number < kFirstAutomatedSourceParam)) return false;
    return number < info->paramCount;
}

bool padsValid(const Track& t) {
    uint32_t mask = t.padMask;
    if (mask >> kDrumPads) return false;
    for (uint32_t p = 0; p < kDrumPads; ++p) {
        if (!((mask >> p) & 1)) {
            if (t.padElement[p] != 0 || t.padTechnique[p] != 0) return false;
            continue;
        }
        const DrumPiece* piece = drumPiece(t.padElement[p]);
        if (!piece) return false;
        if (piece->techniqueCount > 0 && t.padTechnique[p] >= piece->techniqueCount) return false;
    }
    return true;
}

bool drumLanesValid(const Track& t) {
    for (uint32_t i = 0; i < t.count; ++i) {
        if (!drumPiece(t.laneElement[i])) return false;
        for (uint32_t j = 0; j < i; ++j)
            if (t.laneElement[j] == t.laneElement[i]) return false;
        if (t.laneName[i][11] != 0) return false;
    }
    return true;
}

int64_t endOf(int64_t start, int64_t length) { return length > INT64_MAX - start ? INT64_MAX : start + length; }

}  // namespace

bool isTrackRowValid(const Document& doc, const Track& t) {
    const Track* stored = doc.trackById(t.id);
    if (!stored) return true;  // new tracks are not checked here
    return t.kind == stored->kind && isTrackContentValid(doc, t);
}

bool isTrackContentValid(const Document& doc, const Track& t) {
    uint8_t written = uint8_t(t.written);
    if (written >= 32 && written <= 224) return false;
    if (t.kind == kTrackDrums && t.written != 0) return false;
    if (t.leftHand != 0) {
        if (t.kind != kTrackKeys || t.leftHand > 15) return false;
    } else if (t.kind == kTrackAudio || t.kind == kTrackChords) {
        return t.written == 0 && t.count == 0;
    } else if (t.kind == kTrackStrings || t.kind == kTrackDrums) {
        if (t.count < 1 || t.count > 16) return false;
        if (t.kind == kTrackDrums && !drumLanesValid(t)) return false;
        if (!padsValid(t)) return false;
        return trackPitchesFit(doc, t, nullptr);
    }
    if (t.kind != kTrackKeys) return false;
    return t.rangeHigh <= 127 && t.rangeHigh >= t.rangeLow;
}

bool Document::isLaneValid(const AutomationLane& l) const {
    const Track* t = trackById(l.trackId);
    if (!t || l.target > kTargetNode) return false;
    if (l.target == kTargetNode) {
        const PatchNode* node = patchById(l.node);
        if (!node || node->owner != l.trackId) return false;
        if (!nodeLaneAllowed(*node, l.number)) return false;
        if (l.lane != 0 || (l.flags & kLaneWide)) return false;
    } else if (l.node != 0) {
        return false;
    }
    if (l.flags > 7) return false;
    if (l.flags & kLaneWide) {
        if (l.target != kTargetCc || l.number > 31) return false;
    } else if (l.target != kTargetCc && l.target != kTargetNode && l.number != 0) {
        return false;
    } else if (l.target == kTargetCc && l.number > 127) {
        return false;
    }
    if (isPerLaneTarget(l.target)) {
        if (t->kind != kTrackDrums || l.lane >= t->count) return false;
    } else if (l.lane != 0) {
        return false;
    }
    LaneRange range = LaneRange::of(l.target, l.flags);
    const ComponentColumn& points = entities.column<AutomationPoint>();
    for (const StoredAutoClip& c : autoContents) {
        if (c.laneId != l.id) continue;
        for (uint64_t h : c.points) {
            if (!entities.isAlive(h) || !(entities.mask(h) & ComponentBit::kAutomationPoint)) continue;
            int32_t v = static_cast<const AutomationPoint*>(points.slot(Handle::of(h).index))->value;
            if (v < range.minimum || v > range.maximum) return false;
        }
    }
    return true;
}

bool Document::isSmartPartValid(const SmartPart& p) const {
    if (p.id == 0) return false;
    const Track* t = trackById(p.track);
    if (!t || (t->kind != kTrackStrings && t->kind != kTrackDrums && t->kind != kTrackKeys)) return false;
    if (p.style > 31 || p.intensity > 5 || p.complexity < 1 || p.complexity > 5 || p.flags > 15) return false;
    if (p.fills > 3 || p.feel > 2 || p.pitchRegister > 4 || p.density > 5) return false;
    if (p.reserved[0] || p.reserved[1]) return false;
    if (p.pitchRegister == 4) {
        if (p.highest > 127 || int32_t(p.highest) < int32_t(p.lowest) + 12) return false;
    } else if (p.lowest != 0 || p.highest != 0) {
        return false;
    }
    if (p.flags & kSmartWholeSong) {
        if (p.start != 0 || p.end != 0) return false;
        for (const SmartPart& o : smartParts)
            if (o.id != p.id && o.track == p.track && (o.flags & kSmartWholeSong)) return false;
        return true;
    }
    return p.start >= 0 && p.start < p.end && p.end <= (int64_t(1) << 40);
}

bool Document::isRhythmValid(const Tuplet& r, bool checkOverlap) const {
    const StoredClip* c = clipById(r.clip);
    if (!c || r.id == 0) return false;
    if (r.start < 0 || r.start >= c->length) return false;
    if (r.length <= 0 || r.length < r.count) return false;
    if (r.count < 2 || r.count > 16 || r.normal < 1 || r.normal > 16 || r.value < 2 || r.value > 6) return false;
    if (!isAllZero(r.reserved, sizeof r.reserved)) return false;
    if (checkOverlap) {
        int64_t end = endOf(r.start, r.length);
        for (const Tuplet& o : tuplets)
            if (o.id != r.id && o.clip == r.clip && o.start < end && r.start < endOf(o.start, o.length)) return false;
    }
    return true;
}

bool Document::isSlurValid(const Slur& s) const {
    if (s.id == 0 || !clipById(s.clip)) return false;
    if (s.kind > 2 || s.placement > 2 || !isAllZero(s.reserved, sizeof s.reserved)) return false;
    if (s.from == 0 || s.from == s.to) return false;
    const uint32_t note = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
    for (uint64_t h : {s.from, s.to}) {
        if (!entities.isAlive(h) || (entities.mask(h) & note) != note) return false;
        const NoteClip* nc = static_cast<const NoteClip*>(entities.column<NoteClip>().slot(Handle::of(h).index));
        if (uint32_t(nc->clip) != s.clip) return false;
    }
    return true;
}

bool Document::isClefValid(const Clef& c) const {
    if (c.id == 0 || c.bar > 0xFFFFF || c.staff > 1 || c.clef < -1 || c.clef > 3) return false;
    if (c.reserved[0] || c.reserved[1]) return false;
    const Track* t = trackById(c.track);
    if (!t || t->kind == kTrackDrums || t->kind == kTrackAudio) return false;
    if (c.staff == 1 && t->kind != kTrackKeys) return false;
    for (const Clef& o : clefs)
        if (o.id != c.id && o.track == c.track && o.staff == c.staff && o.bar == c.bar) return false;
    return true;
}

bool Document::isReadBarValid(const ReadBar& b) const {
    const StoredClip* c = clipById(b.clip);
    if (!c || b.id == 0 || b.reserved != 0 || b.start < 0 || b.length <= 0 || b.tag == 0) return false;
    if (b.linkedClip != 0) {
        const StoredClip* linked = clipById(b.linkedClip);
        if (!linked || b.linkedClip == b.clip || linked->trackId != c->trackId) return false;
    }
    for (const ReadBar& o : readBars)
        if (o.id != b.id && o.clip == b.clip && o.bar == b.bar) return false;
    return true;
}

bool Document::syncPinAllowed(uint32_t recording, int64_t tick, double seconds, uint32_t excludedPin) const {
    if (tick < 0) return false;
    for (const SyncPin& p : syncPins) {
        if (p.recording != recording || p.id == excludedPin || p.tick == tick) continue;
        if (p.tick > tick && !(p.seconds > seconds)) return false;
        if (p.tick < tick && !(p.seconds < seconds)) return false;
    }
    return true;
}

}  // namespace kv
