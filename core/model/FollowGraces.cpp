#include <cstring>

#include "core/model/Document.h"
#include "core/model/DrumPieces.h"
#include "core/model/TrackPitch.h"

namespace kv {

namespace {

using CB = ComponentBit;

// A grace on string s sounding `pitch` on a fretted track, if it fits there.
bool placeOnString(const Track& t, uint32_t s, int32_t pitch, GraceNote* g) {
    if (s >= t.count || s >= kMaxTrackStrings) return false;
    int32_t fret = pitch - t.capo - t.tuning[s];
    if (fret < 0 || fret > t.maxFret) return false;
    g->string = uint8_t(s);
    g->fret = uint8_t(fret);
    return true;
}

}  // namespace

void Document::followGraces(const Document& fromDoc, const EntitySnapshot& before, EntitySnapshot* after) const {
    if (!before.has(CB::kGraces) || !after->has(CB::kNoteClip | CB::kGraces)) return;
    uint32_t fromClip = uint32_t(before.noteClip.clip);
    const Track* from = fromDoc.trackOfClip(fromClip);
    const Track* to = trackOfClip(uint32_t(after->noteClip.clip));
    if (!from || !to) return;

    const bool fromKeys = from->kind == kTrackKeys;
    const int32_t b = fromKeys ? before.noteCore.pitch
                               : fromDoc.pitchAt(fromClip, before.stringFret.string, before.stringFret.fret);
    const int32_t delta = fromKeys ? 0 : int32_t(after->stringFret.string) - int32_t(before.stringFret.string);
    int32_t afterPitch = after->noteCore.pitch;
    if (to->kind != kTrackKeys && to->kind != kTrackDrums)
        afterPitch = trackPitchAt(*to, after->stringFret.string, after->stringFret.fret);

    GraceNote kept[8];
    uint32_t count = 0;
    uint32_t n = before.graces.count < 8 ? before.graces.count : 8;
    for (uint32_t i = 0; i < n; ++i) {
        GraceNote g = before.graces.notes[i];
        int32_t pitch = trackGracePitch(*from, g);
        if (pitch < 0) continue;
        bool keep = false;
        if (to->kind == kTrackKeys) {
            int32_t p = b < 0 ? -1 : afterPitch + pitch - b;
            if (p >= 0 && p <= 127) {
                g.string = 0;
                g.fret = uint8_t(p);
                keep = true;
            }
        } else if (to->kind == kTrackDrums) {
            int32_t lane = fromKeys ? int32_t(after->stringFret.string) : int32_t(g.string) + delta;
            const DrumPiece* piece = lane >= 0 ? Track::lanePiece(*to, uint32_t(lane)) : nullptr;
            if (piece) {
                uint8_t technique = g.fret < piece->techniqueCount ? g.fret : 0;
                g.string = uint8_t(lane);
                g.fret = technique;
                keep = technique < piece->techniqueCount;
            }
        } else if (b >= 0 && afterPitch >= 0) {
            int32_t p = pitch + (afterPitch - b);
            int32_t s = fromKeys ? int32_t(after->stringFret.string) : int32_t(g.string) + delta;
            keep = (s >= 0 && placeOnString(*to, uint32_t(s), p, &g)) ||
                   placeOnString(*to, after->stringFret.string, p, &g);
        }
        if (keep) kept[count++] = g;
    }
    std::memset(&after->graces, 0, sizeof after->graces);
    if (count == 0) {
        after->mask &= ~CB::kGraces;
        return;
    }
    after->graces.count = uint8_t(count);
    std::memcpy(after->graces.notes, kept, count * sizeof(GraceNote));
}

}  // namespace kv
