#include <cstring>

#include "core/base/Array.h"
#include "core/edit/EditQueries.h"
#include "core/edit/Editor.h"
#include "core/edit/RowStep.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"
#include "core/model/LaneTargets.h"
#include "core/model/RowText.h"

// Drum lanes: each lane of a drum track plays one drum piece; its notes name
// the lane in place of a string and a technique of its piece in place of a
// fret. Changing the lane set moves the notes, their grace notes and the
// per-lane automation along with their lanes.

namespace kv {

namespace {

using CB = ComponentBit;

const DrumPiece* pieceOf(uint32_t number) { return number <= 255 ? drumPiece(number) : nullptr; }

uint8_t firstNote(uint32_t piece) {
    const DrumPiece* p = pieceOf(piece);
    return p ? p->techniques[0].note : 0;
}

void resetLaneNotes(Track* t) {
    for (uint32_t i = 0; i < t->count && i < kMaxDrumLanes; ++i) t->tuning[i] = firstNote(t->laneElement[i]);
}

// Lane `to` of t takes lane `from` of source: piece, note, mix and name.
void copyLane(Track* t, uint32_t to, const Track& source, uint32_t from) {
    t->laneElement[to] = source.laneElement[from];
    t->tuning[to] = source.tuning[from];
    t->mix[to] = source.mix[from];
    std::memcpy(t->laneName[to], source.laneName[from], sizeof t->laneName[to]);
}

void clearLane(Track* t, uint32_t lane) {
    t->laneElement[lane] = 0;
    t->tuning[lane] = 0;
    t->mix[lane] = LaneMix{};
    std::memset(t->laneName[lane], 0, sizeof t->laneName[lane]);
}

LaneMap identityMap() {
    LaneMap m;
    for (uint32_t i = 0; i < kMaxDrumLanes; ++i) m.to[i] = int32_t(i);
    return m;
}

int32_t mapped(const LaneMap& map, uint32_t lane) { return lane < kMaxDrumLanes ? map.to[lane] : -1; }

// Where a lane index goes while the old row still stands: its new index
// when the old row has that lane, else where it is.
uint8_t interimLane(const LaneMap& map, uint32_t lane, uint32_t oldCount) {
    const int32_t to = mapped(map, lane);
    return uint8_t(to >= 0 && uint32_t(to) < oldCount ? uint32_t(to) : lane);
}

// The technique kept on the new lane when its piece has it, else 0.
uint8_t settledTechnique(const Track& t, uint32_t lane, uint32_t technique) {
    const DrumPiece* p = Track::lanePiece(t, lane);
    return uint8_t(p && technique < p->techniqueCount ? technique : 0);
}

// The graces whose lanes stay, in order, each through `place`; the Graces
// component goes when none stays.
template <class Place>
void keepGraces(EntitySnapshot* s, const LaneMap& map, const Place& place) {
    if (!s->has(CB::kGraces)) return;
    Graces kept;
    std::memset(&kept, 0, sizeof kept);
    const uint32_t n = s->graces.count < 8 ? s->graces.count : 8;
    for (uint32_t i = 0; i < n; ++i) {
        GraceNote g = s->graces.notes[i];
        if (mapped(map, g.string) < 0) continue;
        place(&g);
        kept.notes[kept.count++] = g;
    }
    if (kept.count == 0) {
        removeComponent(s, CB::kGraces);
        return;
    }
    s->graces = kept;
}

void recordIfChanged(Editor& e, uint64_t note, const EntitySnapshot& next) {
    EntitySnapshot stored;
    e.doc->entities.get(note, &stored);
    if (std::memcmp(&stored, &next, sizeof next) == 0 || !isRecordValid(*e.doc, next)) return;
    e.history.recordEntity(e.doc, note, &next);
}

// A lane row the lane operations may hand on: 1..16 lanes of known pieces,
// none twice.
bool lanesValid(const Track& t) {
    if (t.count < 1 || t.count > kMaxDrumLanes) return false;
    for (uint32_t i = 0; i < t.count; ++i) {
        if (!pieceOf(t.laneElement[i])) return false;
        for (uint32_t j = 0; j < i; ++j)
            if (t.laneElement[j] == t.laneElement[i]) return false;
    }
    return true;
}

}  // namespace

EditResult Editor::applyDrumLanes(const Track& newRow, const LaneMap& map, const char* name) {
    const Track* stored = trackOfKind(*doc, newRow.id, kTrackDrums);
    if (!stored || newRow.kind != kTrackDrums || !lanesValid(newRow)) return kEditBadArgument;
    const uint32_t oldCount = stored->count < kMaxDrumLanes ? stored->count : kMaxDrumLanes;
    // Every kept lane must land on a lane of the new row.
    for (uint32_t i = 0; i < oldCount; ++i)
        if (map.to[i] >= int32_t(newRow.count)) return kEditBadArgument;
    const uint32_t track = newRow.id;

    history.begin(name);
    Array<uint64_t> notes;
    Array<EntitySnapshot> saved;
    notes.init(doc->allocator);
    saved.init(doc->allocator);
    for (const StoredClip& c : doc->contents) {
        if (c.trackId != track) continue;
        for (uint64_t h : c.notes) {
            notes.push(h);
            doc->entities.get(h, saved.pushZeroed(1));
        }
    }

    // Notes on lanes that go.
    for (uint32_t i = 0; i < notes.count; ++i) {
        const EntitySnapshot& s = saved[i];
        if (s.has(CB::kStringFret) && mapped(map, s.stringFret.string) < 0 && doc->entities.isAlive(notes[i]))
            history.recordEntity(doc, notes[i], nullptr);
    }
    // Valid under the old row: technique 0 on lanes the old row has.
    for (uint32_t i = 0; i < notes.count; ++i) {
        if (!doc->entities.isAlive(notes[i])) continue;
        EntitySnapshot s = saved[i];
        if (s.has(CB::kStringFret)) {
            s.stringFret.fret = 0;
            s.stringFret.string = interimLane(map, s.stringFret.string, oldCount);
        }
        keepGraces(&s, map, [&](GraceNote* g) {
            g->fret = 0;
            g->string = interimLane(map, g->string, oldCount);
        });
        recordIfChanged(*this, notes[i], s);
    }

    if (!isTrackRowValid(*doc, newRow)) {
        history.end();
        notes.free();
        saved.free();
        return kEditRefused;
    }
    history.setRow(doc, kRecordTrack, int32_t(track), &newRow);

    // Final lanes and techniques under the new row.
    for (uint32_t i = 0; i < notes.count; ++i) {
        if (!doc->entities.isAlive(notes[i])) continue;
        EntitySnapshot s = saved[i];
        if (s.has(CB::kStringFret)) {
            const int32_t lane = mapped(map, s.stringFret.string);
            if (lane >= 0) {
                s.stringFret.string = uint8_t(lane);
                s.stringFret.fret = int8_t(settledTechnique(newRow, uint32_t(lane), uint8_t(s.stringFret.fret)));
            }
        }
        keepGraces(&s, map, [&](GraceNote* g) {
            g->string = uint8_t(mapped(map, g->string));
            g->fret = settledTechnique(newRow, g->string, g->fret);
        });
        recordIfChanged(*this, notes[i], s);
    }

    for (uint32_t i = doc->lanes.count; i-- > 0;) {
        if (i >= doc->lanes.count) continue;
        const StoredLane& l = doc->lanes[i];
        if (l.trackId != track || !isPerLaneTarget(l.target)) continue;
        const int32_t to = mapped(map, l.lane);
        if (to < 0) {
            eraseAutomationLane(l.id);
        } else if (uint32_t(to) != l.lane) {
            AutomationLane row = l;
            row.lane = uint8_t(to);
            history.setRow(doc, kRecordAutomationLane, int32_t(row.id), &row);
        }
    }

    notes.free();
    saved.free();
    history.end();
    return kEditDone;
}

EditResult Editor::addDrumLane(uint32_t track, uint32_t piece, uint32_t position) {
    const Track* stored = trackOfKind(*doc, track, kTrackDrums);
    if (!stored || !pieceOf(piece)) return kEditBadArgument;
    if (stored->count >= kMaxDrumLanes || Track::laneOfPiece(*stored, piece) >= 0) return kEditRefused;
    const uint32_t count = stored->count;
    const uint32_t p = position < count ? position : count;
    Track t = *stored;
    for (uint32_t i = count; i > p; --i) copyLane(&t, i, *stored, i - 1);
    clearLane(&t, p);
    t.laneElement[p] = uint8_t(piece);
    LaneMix::defaults(&t.mix[p]);
    t.count = uint8_t(count + 1);
    resetLaneNotes(&t);
    LaneMap map = identityMap();
    for (uint32_t i = p; i < kMaxDrumLanes; ++i) map.to[i] = int32_t(i + 1);
    return applyDrumLanes(t, map, tr<"Add Lane">());
}

EditResult Editor::removeDrumLane(uint32_t track, uint32_t lane) {
    const Track* stored = trackOfKind(*doc, track, kTrackDrums);
    if (!stored || lane >= stored->count) return kEditBadArgument;
    if (stored->count == 1) return kEditRefused;
    const uint32_t count = stored->count;
    Track t = *stored;
    for (uint32_t i = lane; i + 1 < count; ++i) copyLane(&t, i, *stored, i + 1);
    clearLane(&t, count - 1);
    t.count = uint8_t(count - 1);
    resetLaneNotes(&t);
    LaneMap map = identityMap();
    map.to[lane] = -1;
    for (uint32_t i = lane + 1; i < kMaxDrumLanes; ++i) map.to[i] = int32_t(i - 1);
    return applyDrumLanes(t, map, tr<"Remove Lane">());
}

EditResult Editor::moveDrumLane(uint32_t track, uint32_t from, uint32_t to) {
    const Track* stored = trackOfKind(*doc, track, kTrackDrums);
    if (!stored || from >= stored->count || to >= stored->count) return kEditBadArgument;
    if (from == to) return kEditDone;
    const uint32_t count = stored->count;
    uint32_t order[kMaxDrumLanes];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (i != from) order[n++] = i;
    std::memmove(order + to + 1, order + to, sizeof(uint32_t) * (n - to));
    order[to] = from;
    Track t = *stored;
    LaneMap map = identityMap();
    for (uint32_t k = 0; k < count; ++k) {
        copyLane(&t, k, *stored, order[k]);
        map.to[order[k]] = int32_t(k);
    }
    return applyDrumLanes(t, map, tr<"Move Lane">());
}

EditResult Editor::renameDrumLane(uint32_t track, uint32_t lane, const char* name) {
    const Track* stored = trackOfKind(*doc, track, kTrackDrums);
    if (!stored || lane >= stored->count) return kEditBadArgument;
    Track t = *stored;
    // Cut at a character boundary, so the name stays readable text.
    setRowText(t.laneName[lane], sizeof t.laneName[lane], name);
    if (!isTrackRowValid(*doc, t)) return kEditRefused;
    rowStep(*this, tr<"Rename Lane">(), kRecordTrack, track, &t);
    return kEditDone;
}

EditResult Editor::setDrumLanePiece(uint32_t track, uint32_t lane, uint32_t piece) {
    const Track* stored = trackOfKind(*doc, track, kTrackDrums);
    if (!stored || lane >= stored->count || !pieceOf(piece)) return kEditBadArgument;
    if (stored->laneElement[lane] == piece) return kEditDone;
    if (Track::laneOfPiece(*stored, piece) >= 0) return kEditRefused;
    Track t = *stored;
    t.laneElement[lane] = uint8_t(piece);
    t.tuning[lane] = firstNote(piece);
    return applyDrumLanes(t, identityMap(), tr<"Change Lane">());
}

EditResult Editor::setDrumMix(uint32_t track, uint32_t lane, const LaneMix& mix) {
    const Track* stored = trackOfKind(*doc, track, kTrackDrums);
    // Pan is -64..63 and only the muted and solo bits mean anything: the song
    // file carries no more, so nothing else is taken.
    if (!stored || lane >= stored->count || mix.volume > 127 || mix.decay > 127 || mix.pan < -64 || mix.pan > 63 ||
        mix.tune < -12 || mix.tune > 12 || (mix.flags & ~(kLaneMuted | kLaneSolo)))
        return kEditBadArgument;
    Track t = *stored;
    t.mix[lane] = mix;
    if (!isTrackRowValid(*doc, t)) return kEditRefused;
    rowStep(*this, tr<"Drum Mix">(), kRecordTrack, track, &t);
    return kEditDone;
}

}  // namespace kv
