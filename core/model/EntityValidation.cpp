#include "core/model/Document.h"
#include "core/model/LaneTargets.h"
#include "core/model/RowText.h"
#include "core/model/TrackPitch.h"

namespace kv {

namespace {

using CB = ComponentBit;
constexpr uint32_t kNote = CB::kNoteCore | CB::kNoteClip;
constexpr uint32_t kNoteBits = 0x3F;  // NoteCore .. Graces

bool isStrokeValue(uint8_t v) { return v == 8 || v == 16 || v == 32 || v == 64; }

// A text of 1..width-1 bytes, terminated and zero-filled.
bool isFilledText(const char* field, uint32_t width) { return field[0] != 0 && isRowTextZeroFilled(field, width); }

bool automationPointValid(const Document& d, const EntitySnapshot& s) {
    if (!s.has(CB::kAutomationPoint | CB::kPointClip) || (s.mask & kNoteBits)) return false;
    const StoredAutoClip* clip = d.automationClipById(uint32_t(s.pointClip.clip));
    if (!clip) return false;
    const StoredLane* lane = d.laneById(clip->laneId);
    if (!lane) return false;
    const AutomationPoint& p = s.automationPoint;
    if (p.tick < 0 || p.shape > 3 || p.curvature < -100 || p.curvature > 100) return false;
    if (p.reserved[0] || p.reserved[1]) return false;
    LaneRange range = LaneRange::of(lane->target, lane->flags);
    if (p.value < range.minimum || p.value > range.maximum) return false;
    return !(isProgramTarget(lane->target) && p.shape != 0);
}

bool versesValid(const Verses& v) {
    bool any = false;
    for (uint32_t i = 0; i < 4; ++i) {
        if (!isRowTextZeroFilled(v.text[i], sizeof v.text[i])) return false;
        if (v.hyphen[i] > 1 || (v.hyphen[i] && v.text[i][0] == 0)) return false;
        any = any || v.text[i][0] != 0;
    }
    return any;
}

bool chordValid(const Document& d, const EntitySnapshot& s) {
    if (!s.has(CB::kChord | CB::kChordClip) || (s.mask & ~(CB::kChord | CB::kChordClip))) return false;
    const StoredClip* clip = d.clipById(uint32_t(s.chordClip.clip));
    if (!clip) return false;
    const Chord& c = s.chord;
    if (c.start < 0 || !isRowTextZeroFilled(c.name, sizeof c.name)) return false;
    if (!isAllZero(c.reserved, sizeof c.reserved) || c.hasFrets > 1) return false;
    if (!c.hasFrets) return c.fret == 0 && isAllZero(c.frets, sizeof c.frets);
    if (c.fret < 1 || c.fret > 99) return false;
    const Track* t = d.trackById(clip->trackId);
    uint32_t strings = 0;
    if (t) strings = t->kind == kTrackChords ? 6 : t->count;
    if (strings > 8) strings = 8;
    for (uint32_t i = 0; i < 8; ++i) {
        uint8_t f = c.frets[i];
        if (i < strings ? (f > 99 && f != 255) : f != 0) return false;
    }
    return true;
}

bool modsValid(const Mods& m) {
    if (m.count < 1 || m.count > 3 || !isAllZero(m.reserved, sizeof m.reserved)) return false;
    for (uint32_t i = 0; i < 3; ++i) {
        const ModCurve& c = m.curves[i];
        if (i >= m.count) {
            if (!isAllZero(&c, sizeof c)) return false;
            continue;
        }
        if (c.target > 3 || c.pointCount < 1 || c.pointCount > 6) return false;
        if (c.flags > 1 || (c.flags && c.target != ModTarget::kPitch)) return false;
        if (c.target == ModTarget::kCc ? c.number > 127 : c.number != 0) return false;
        int32_t low = 0, high = 127;
        if (c.target == ModTarget::kPitch) low = -2400, high = 2400;
        if (c.target == ModTarget::kLevel) high = 400;
        for (uint32_t k = 0; k < 6; ++k) {
            const ModPoint& p = c.points[k];
            if (k >= c.pointCount) {
                if (p.position || p.value) return false;
                continue;
            }
            if (p.position > 1000 || (k > 0 && p.position < c.points[k - 1].position)) return false;
            if (p.value < low || p.value > high) return false;
        }
        for (uint32_t j = 0; j < i; ++j)
            if (m.curves[j].target == c.target && m.curves[j].number == c.number) return false;
    }
    return true;
}

bool ornamentValid(const EntitySnapshot& s, const Track* t) {
    const Ornament& o = s.ornament;
    if (o.reserved != 0 || o.rasgueado > 18 || o.strum > 4) return false;
    if (!o.tremolo && !o.trill && !o.strum && !o.rasgueado) return false;
    if (o.strum ? (o.strumSpan < 1 || o.strumSpan > 3840) : o.strumSpan != 0) return false;
    if ((o.tremolo && !isStrokeValue(o.tremolo)) || (o.trill && !isStrokeValue(o.trill))) return false;
    if (o.trill ? (o.trillStep == 0 || o.trillStep < -24 || o.trillStep > 24) : o.trillStep != 0) return false;
    if (t && t->kind == kTrackDrums && (o.trill || o.strum || o.rasgueado)) return false;
    if (o.trill) {
        int32_t pitch = s.noteCore.pitch;
        if (s.has(CB::kStringFret)) pitch = t ? trackPitchAt(*t, s.stringFret.string, s.stringFret.fret) : -1;
        int32_t upper = pitch + o.trillStep;
        if (pitch < 0 || upper < 0 || upper > 127) return false;
    }
    return true;
}

bool gracesValid(const EntitySnapshot& s, const Track* t) {
    const Graces& g = s.graces;
    if (g.count < 1 || g.count > 8 || !isAllZero(g.reserved, sizeof g.reserved)) return false;
    for (uint32_t i = 0; i < 8; ++i) {
        const GraceNote& n = g.notes[i];
        if (i >= g.count) {
            if (!isAllZero(&n, sizeof n)) return false;
            continue;
        }
        if (n.length < 1 || n.length > 1920 || n.offset < -1920 || n.offset > 1920) return false;
        if (i > 0 && n.offset < g.notes[i - 1].offset) return false;
        if (n.velocity > 127 || n.flags > 7) return false;
        if (!t || trackGracePitch(*t, n) < 0) return false;
    }
    return true;
}

}  // namespace

bool isRecordValid(const Document& d, const EntitySnapshot& s) {
    const uint32_t mask = s.mask;
    if (mask & ~CB::kAll) return false;
    if ((mask & CB::kNoteClip) && !(mask & CB::kNoteCore)) return false;
    const bool note = (mask & kNote) == kNote;

    if (mask & CB::kNoteCore) {
        const NoteCore& n = s.noteCore;
        if (n.start < 0 || n.length < 1 || n.velocity < 1 || n.velocity > 127 || n.pitch > 127) return false;
    }
    const Track* track = nullptr;
    if (mask & CB::kNoteClip) {
        const StoredClip* clip = d.clipById(uint32_t(s.noteClip.clip));
        if (!clip) return false;
        track = d.trackById(clip->trackId);
        if (track) {
            if (track->kind == kTrackAudio || track->kind == kTrackChords) return false;
            bool fretted = track->kind == kTrackStrings || track->kind == kTrackDrums;
            if (track->kind == kTrackKeys && (mask & CB::kStringFret)) return false;
            if (fretted && !(mask & CB::kStringFret)) return false;
        }
    }
    if (mask & CB::kStringFret) {
        if (!note) return false;
        if (d.pitchAt(uint32_t(s.noteClip.clip), s.stringFret.string, s.stringFret.fret) < 0) return false;
    }
    if (mask & (CB::kAutomationPoint | CB::kPointClip))
        if (!automationPointValid(d, s)) return false;
    if (mask & CB::kLyric) {
        const Lyric& l = s.lyric;
        if (!note || l.hyphen > 1 || !isFilledText(l.text, sizeof l.text)) return false;
    }
    if (mask & CB::kNudge)
        if (!(mask & CB::kNoteCore) || isAllZero(&s.nudge, sizeof s.nudge)) return false;
    if (mask & CB::kVerses)
        if (!note || !versesValid(s.verses)) return false;
    if (mask & CB::kNoteText)
        if (!note || !isFilledText(s.noteText.text, sizeof s.noteText.text)) return false;
    if (mask & CB::kTechniqueChoice) {
        const TechniqueChoice& c = s.techniqueChoice;
        if (!note || (c.technique != 1 && c.technique != 2) || !isAllZero(c.reserved, sizeof c.reserved)) return false;
    }
    if (mask & CB::kFingering) {
        const Fingering& f = s.fingering;
        if (!note || f.reserved != 0 || f.finger > 5 || f.pluck > 5 || f.hand > 3) return false;
        if (!f.finger && !f.pluck && !f.hand) return false;
    }
    if (mask & CB::kNoteHints) {
        const NoteHints& h = s.noteHints;
        if (!(mask & CB::kNoteCore) || h.spell < -1 || h.spell > 1 || h.stem > 2 || h.beam > 2 || h.staff > 3) return false;
        if (!h.spell && !h.stem && !h.beam && !h.staff) return false;
    }
    if (mask & (CB::kChord | CB::kChordClip))
        if (!chordValid(d, s)) return false;
    if (mask & CB::kMods)
        if (!note || !modsValid(s.mods)) return false;
    if (mask & CB::kOrnament)
        if (!note || !ornamentValid(s, track)) return false;
    if (mask & CB::kGraces)
        if (!note || !gracesValid(s, track)) return false;
    return true;
}

}  // namespace kv
