#include "core/model/Document.h"
#include "core/model/DocumentTables.h"
#include "core/model/DrumPieces.h"
#include "core/model/TrackPitch.h"

namespace kv {

namespace {

// Strings a row may address: its count, never past the tuning's 16 entries.
uint32_t stringsOf(const Track& t) { return t.count < kMaxTrackStrings ? t.count : kMaxTrackStrings; }

int32_t drumPitch(const Track& t, uint32_t lane, int32_t technique) {
    if (lane > 15 || lane >= t.count) return -1;
    const DrumPiece* p = drumPiece(t.laneElement[lane]);
    if (!p || technique < 0 || technique >= int32_t(p->techniqueCount) || technique >= int32_t(kMaxDrumTechniques))
        return -1;
    return p->techniques[technique].note;
}

}  // namespace

int32_t trackPitchAt(const Track& t, uint32_t string, int32_t fret) {
    if (t.kind == kTrackDrums) return drumPitch(t, string, fret);
    if (string >= stringsOf(t) || fret < -99 || fret > 99) return -1;
    int32_t p = int32_t(t.tuning[string]) + t.capo + fret;
    return p >= 0 && p <= 127 ? p : -1;
}

int32_t trackPlayablePitch(const Track& t, uint32_t string, int32_t fret) {
    if (t.kind == kTrackDrums) return drumPitch(t, string, fret);
    if (string >= stringsOf(t) || fret < 0 || fret > t.maxFret) return -1;
    int32_t p = int32_t(t.tuning[string]) + t.capo + fret;
    return p < 128 ? p : -1;
}

int32_t trackGracePitch(const Track& t, const GraceNote& g) {
    if (t.kind == kTrackKeys) return g.string == 0 && g.fret <= 127 ? g.fret : -1;
    if (t.kind == kTrackDrums) return drumPitch(t, g.string, g.fret);
    if (g.string >= stringsOf(t) || g.fret > t.maxFret) return -1;
    int32_t p = int32_t(t.tuning[g.string]) + t.capo + g.fret;
    return p < 128 ? p : -1;
}

int32_t Document::pitchAt(uint32_t clip, uint32_t string, int32_t fret) const {
    const Track* t = trackOfClip(clip);
    return t ? trackPitchAt(*t, string, fret) : -1;
}

int32_t Document::playablePitch(uint32_t clip, uint32_t string, int32_t fret) const {
    const Track* t = trackOfClip(clip);
    return t ? trackPlayablePitch(*t, string, fret) : -1;
}

int32_t Document::gracePitch(uint32_t clip, const GraceNote& grace) const {
    const Track* t = trackOfClip(clip);
    return t ? trackGracePitch(*t, grace) : -1;
}

bool trackPitchesFit(const Document& d, const Track& t, Document* write) {
    const uint32_t trackId = t.id;
    const ComponentColumn& frets = d.entities.column<StringFret>();
    const ComponentColumn& graces = d.entities.column<Graces>();
    const ComponentColumn& ornaments = d.entities.column<Ornament>();
    for (uint32_t ci = 0; ci < d.contents.count; ++ci) {
        const StoredClip& c = d.contents.data[ci];
        if (c.trackId != trackId) continue;
        for (uint64_t h : c.notes) {
            if (!d.entities.isAlive(h) || !(d.entities.mask(h) & ComponentBit::kStringFret)) continue;
            uint32_t slot = Handle::of(h).index;
            const StringFret* sf = static_cast<const StringFret*>(frets.slot(slot));
            if (sf->string >= t.count) return false;
            int32_t pitch = trackPitchAt(t, sf->string, sf->fret);
            if (pitch < 0) return false;
            // A trill's upper note and grace notes are played on the strings
            // too: a song file read back drops those that no longer fit.
            if (d.entities.mask(h) & ComponentBit::kOrnament) {
                const Ornament* o = static_cast<const Ornament*>(ornaments.slot(slot));
                const int32_t upper = pitch + o->trillStep;
                if (o->trill && (upper < 0 || upper > 127)) return false;
            }
            if (d.entities.mask(h) & ComponentBit::kGraces) {
                const Graces* g = static_cast<const Graces*>(graces.slot(slot));
                for (uint32_t i = 0; i < g->count && i < 8; ++i)
                    if (trackGracePitch(t, g->notes[i]) < 0) return false;
            }
            if (write) static_cast<NoteCore*>(write->entities.column<NoteCore>().slot(slot))->pitch = uint8_t(pitch);
        }
        if (write) ++write->contents.data[ci].revision;
    }
    return true;
}

bool Document::refreshTrackPitches(uint32_t trackId, bool write) {
    const Track* t = trackById(trackId);
    if (!t) return false;
    Track row = *t;
    return trackPitchesFit(*this, row, write ? this : nullptr);
}

}  // namespace kv
