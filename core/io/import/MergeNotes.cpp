#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/io/import/MergeState.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"
#include "core/model/NoteEffects.h"

// What goes into each clip: tuplets, chord symbols, notes with their graces
// and companions, and notes carried in from an earlier clip; then slurs.
// Every optional feature is offered to the Document's entity check and kept
// only when accepted, so an unusual combination loses the feature, not the note.

namespace kv {

namespace {

constexpr double kGraceMatch = 1e-6;
constexpr double kGraceReach = 1920;
constexpr uint32_t kMaxGraces = 8;
constexpr int32_t kMaxTrillStep = 24;

int64_t roundTicks(double x) { return roundImportTicks(x); }

uint32_t copyField(char* out, uint32_t outSize, const char* text, uint32_t textSize, uint32_t limit) {
    return copyImportText(out, outSize, text, textSize, limit);
}

const Track* trackOf(const MergeState& m, uint32_t t) { return m.doc->trackById(uint32_t(m.trackIds[t])); }

uint32_t pieceAndTechnique(const ImportNote& n, uint32_t* technique) {
    if (n.hasDrumPiece) {
        *technique = n.drumTechnique;
        return n.drumPiece;
    }
    uint32_t piece = 0;
    drumPieceOfNote(n.fret, &piece, technique);
    return piece;
}

bool isSpeed(uint32_t v) { return v == 8 || v == 16 || v == 32 || v == 64; }

// Base, owner and position of a note entity; false when a drum note has no lane.
bool notePosition(const Track& row, const ImportNote& n, uint32_t clip, EntitySnapshot* e) {
    e->mask |= ComponentBit::kNoteCore | ComponentBit::kNoteClip;
    e->noteClip.clip = int32_t(clip);
    e->noteCore.velocity = n.velocity;
    if (row.kind == kTrackKeys) {
        e->noteCore.pitch = n.fret;
        return true;
    }
    e->mask |= ComponentBit::kStringFret;
    if (row.kind == kTrackDrums) {
        uint32_t technique = 0;
        const uint32_t piece = pieceAndTechnique(n, &technique);
        const int32_t lane = Track::laneOfPiece(row, piece);
        if (lane < 0) return false;
        e->stringFret.string = uint8_t(lane);
        e->stringFret.fret = int8_t(technique);
        return true;
    }
    e->stringFret.string = n.string;
    e->stringFret.fret = int8_t(n.fret);
    return true;
}

void tryOrnaments(MergeState* m, const Track& row, const ImportNote& n, EntitySnapshot* e) {
    ImportReport* report = m->report;
    const Document& doc = *m->doc;
    if (row.kind == kTrackDrums) {
        if (!isSpeed(n.tremolo)) return;
        EntitySnapshot copy = *e;
        copy.mask |= ComponentBit::kOrnament;
        std::memset(&copy.ornament, 0, sizeof copy.ornament);
        copy.ornament.tremolo = n.tremolo;
        if (isRecordValid(doc, copy)) {
            *e = copy;
            ++report->tremolos;
        }
        return;
    }
    if (n.strum) {
        EntitySnapshot copy = *e;
        copy.mask |= ComponentBit::kOrnament;
        copy.ornament.strum = n.strum;
        copy.ornament.strumSpan = uint16_t(n.strumSpan);
        if (isRecordValid(doc, copy)) {
            *e = copy;
            ++report->strums;
        }
    }
    if (n.rasgueado) {
        EntitySnapshot copy = *e;
        copy.mask |= ComponentBit::kOrnament;
        copy.ornament.rasgueado = n.rasgueado;
        if (isRecordValid(doc, copy)) {
            *e = copy;
            ++report->rasgueados;
        }
    }
    if (n.tremolo || n.trillSpeed) {
        uint8_t tremolo = isSpeed(n.tremolo) ? n.tremolo : 0;
        uint8_t trill = 0;
        int8_t step = 0;
        if (isSpeed(n.trillSpeed)) {
            const int32_t d = int32_t(n.trillTo) - int32_t(n.fret);
            if (d == 0) {
                if (!tremolo) tremolo = n.trillSpeed;
            } else if (d >= -kMaxTrillStep && d <= kMaxTrillStep) {
                trill = n.trillSpeed;
                step = int8_t(d);
            }
        }
        if (tremolo || trill) {
            EntitySnapshot copy = *e;
            copy.mask |= ComponentBit::kOrnament;
            copy.ornament.tremolo = tremolo;
            copy.ornament.trill = trill;
            copy.ornament.trillStep = step;
            if (isRecordValid(doc, copy)) {
                *e = copy;
                if (tremolo) ++report->tremolos;
                if (n.trillSpeed) ++report->trills;
            }
        }
    }
}

// Adds the grace notes of note n; each refused one is counted as skipped.
void addGraces(MergeState* m, const Track& row, uint32_t clip, uint32_t n, EntitySnapshot* e) {
    const ImportScore& s = *m->model;
    const ImportNote& main = s.notes[n];
    for (int32_t g = m->firstGrace[n]; g >= 0; g = m->nextGrace[uint32_t(g)]) {
        const ImportNote& grace = s.notes[uint32_t(g)];
        const double offset = grace.start - main.start;
        bool ok = e->graces.count < kMaxGraces && offset >= -kGraceReach && offset <= kGraceReach && grace.length >= 1;
        GraceNote entry{};
        if (ok) {
            entry.offset = int16_t(roundTicks(offset));
            entry.length = uint16_t(roundTicks(std::min(kGraceReach, grace.length)));
            entry.velocity = grace.velocity;
            if (row.kind == kTrackDrums) {
                uint32_t technique = 0;
                const int32_t lane = Track::laneOfPiece(row, pieceAndTechnique(grace, &technique));
                ok = lane >= 0;
                entry.string = uint8_t(lane);
                entry.fret = uint8_t(technique);
            } else if (row.kind == kTrackKeys) {
                entry.fret = grace.fret;
            } else {
                entry.string = grace.string;
                entry.fret = grace.fret;
            }
            const uint32_t a = grace.articulations;
            if (a & ArticulationBit::kDeadNote) entry.flags |= GraceFlag::kDead;
            if (a & (ArticulationBit::kHammerOn | ArticulationBit::kPullOff)) entry.flags |= GraceFlag::kLegato;
            if (a & (ArticulationBit::kSlideToNext | ArticulationBit::kShiftSlide)) entry.flags |= GraceFlag::kSlide;
            ok = ok && m->doc->gracePitch(clip, entry) >= 0;
        }
        if (!ok) {
            ++m->report->notesSkipped;
            continue;
        }
        Graces& gs = e->graces;
        uint32_t at = gs.count;
        while (at > 0 && gs.notes[at - 1].offset > entry.offset) --at;
        std::memmove(&gs.notes[at + 1], &gs.notes[at], sizeof(GraceNote) * (gs.count - at));
        gs.notes[at] = entry;
        ++gs.count;
        e->mask |= ComponentBit::kGraces;
        ++m->report->graces;
    }
}

void putNote(MergeState* m, const Track& row, uint32_t clip, int64_t base, int64_t clipLength, uint32_t n) {
    const ImportScore& s = *m->model;
    const ImportNote& note = s.notes[n];
    ImportReport* report = m->report;
    EntitySnapshot e;
    e.clear();
    if (!notePosition(row, note, clip, &e)) {
        ++report->notesSkipped;
        return;
    }
    if (note.text[0] && copyField(e.noteText.text, sizeof e.noteText.text, note.text, sizeof note.text, 31))
        e.mask |= ComponentBit::kNoteText;
    if (row.kind == kTrackKeys && note.staff) {
        e.mask |= ComponentBit::kNoteHints;
        e.noteHints.staff = note.staff;
    }
    if (note.finger || note.pluck || note.hand) {
        e.mask |= ComponentBit::kFingering;
        e.fingering = Fingering{note.finger, note.pluck, note.hand, note.handReserved};
    }
    if (row.kind == kTrackStrings && (note.technique == 1 || note.technique == 2)) {
        e.mask |= ComponentBit::kTechniqueChoice;
        e.techniqueChoice.technique = note.technique;
    }
    if (note.lyric[0] && copyField(e.lyric.text, sizeof e.lyric.text, note.lyric, sizeof note.lyric, 22)) {
        e.mask |= ComponentBit::kLyric;
        e.lyric.hyphen = note.lyricHyphen ? 1 : 0;
    }
    bool anyVerse = false;
    for (uint32_t i = 0; i < 4; ++i) {
        if (!note.verses[i][0]) continue;
        if (copyField(e.verses.text[i], sizeof e.verses.text[i], note.verses[i], sizeof note.verses[i], 22)) {
            e.verses.hyphen[i] = note.verseHyphens[i] ? 1 : 0;
            anyVerse = true;
        }
    }
    if (anyVerse)
        e.mask |= ComponentBit::kVerses;
    else
        std::memset(&e.verses, 0, sizeof e.verses);

    const int64_t start = roundTicks(m->sourceStart[note.startBar] - double(base) + note.start);
    const int64_t end =
        std::min(roundTicks(m->sourceStart[note.endBar] - double(base) + note.endOffset), clipLength);
    e.noteCore.start = start;
    e.noteCore.length = end > start ? end - start : 1;

    const uint32_t a = note.articulations;
    if (a & ArticulationBit::kStaccato) ++report->staccatos;
    if (a & (ArticulationBit::kPickDown | ArticulationBit::kPickUp)) ++report->pickStrokes;
    if (a) {
        e.mask |= ComponentBit::kArticulations;
        e.articulations.bits = a;
    }
    if (row.kind != kTrackDrums) {
        if (note.bend.count) {
            e.mask |= ComponentBit::kBend;
            e.bend = note.bend;
        }
        if (note.whammy.pointCount) {
            EntitySnapshot copy = e;
            copy.mask |= ComponentBit::kMods;
            copy.mods.count = 1;
            copy.mods.curves[0] = note.whammy;
            // A curve the Document cannot hold is dropped, not the note.
            if (isRecordValid(*m->doc, copy) || !isRecordValid(*m->doc, e)) {
                e = copy;
                ++report->whammies;
            }
        }
    }
    tryOrnaments(m, row, note, &e);
    if (m->graceOwner[n] == -1) addGraces(m, row, clip, n, &e);

    if (start < clipLength && isRecordValid(*m->doc, e)) {
        m->pendingNotes.push(PendingEntity{e, int32_t(n), 0});
        ++report->notesPut;
    } else {
        ++report->notesSkipped;
    }
}

void putTuplets(MergeState* m, uint32_t t, uint32_t v, const MergeRun& r, uint32_t clip, int64_t base) {
    const ImportScore& s = *m->model;
    const BarBuckets& bb = m->tupletsByBar;
    for (uint32_t b = r.sourceBar; b < r.sourceBar + r.count; ++b) {
        for (uint32_t j = bb.first[b]; j < bb.first[b + 1]; ++j) {
            const ImportTuplet& it = s.tuplets[bb.items[j]];
            if (it.track != t || it.voice != v) continue;
            Tuplet row{};
            row.id = m->doc->takeNextId();
            row.clip = clip;
            row.start = roundTicks(m->sourceStart[it.bar] - double(base) + it.offset);
            row.length = roundTicks(it.length);
            row.count = it.count;
            row.normal = it.normal;
            row.value = it.unit;
            if (!m->doc->isRhythmValid(row, true)) continue;
            m->doc->put(kRecordTuplet, row.id, &row, nullptr, nullptr, UINT32_MAX);
            ++m->report->tuplets;
        }
    }
}

void putChords(MergeState* m, const Track& row, uint32_t t, uint32_t v, const MergeRun& r, uint32_t clip,
               int64_t base) {
    const ImportScore& s = *m->model;
    const ImportTrack& it = s.tracks[t];
    const BarBuckets& bb = m->chordsByBar;
    for (uint32_t b = r.sourceBar; b < r.sourceBar + r.count; ++b) {
        for (uint32_t j = bb.first[b]; j < bb.first[b + 1]; ++j) {
            const ImportChord& c = s.chords[bb.items[j]];
            if (c.track != t || c.voice != v) continue;
            EntitySnapshot e;
            e.clear();
            e.mask = ComponentBit::kChord | ComponentBit::kChordClip;
            e.chordClip.clip = int32_t(clip);
            e.chord.start = roundTicks(m->sourceStart[c.bar] - double(base) + c.offset);
            copyField(e.chord.name, sizeof e.chord.name, c.name, sizeof c.name, 23);
            if (c.hasDiagram && row.kind == kTrackStrings) {
                e.chord.hasFrets = 1;
                e.chord.fret = c.baseFret;
                const uint32_t strings = std::min<uint32_t>(it.stringCount, 8);
                for (uint32_t i = 0; i < strings; ++i) e.chord.frets[i] = c.frets[i];
            }
            if (!isRecordValid(*m->doc, e)) {
                e.chord.hasFrets = 0;
                e.chord.fret = 0;
                std::memset(e.chord.frets, 0, sizeof e.chord.frets);
                if (!isRecordValid(*m->doc, e)) continue;
            }
            m->pendingChords.push(PendingEntity{e, -1, 0});
            ++m->report->chordSymbols;
        }
    }
}

void putCarried(MergeState* m, const Track& row, uint32_t t, uint32_t v, const MergeRun& r, uint32_t clip,
                int64_t base) {
    const ImportScore& s = *m->model;
    const StoredClip* stored = m->doc->clipById(clip);
    const int64_t clipLength = stored ? stored->length : 0;
    for (uint32_t k = m->carriedFirst[r.sourceBar]; k < m->carriedFirst[r.sourceBar + 1]; ++k) {
        const ImportNote& n = s.notes[m->carriedItems[k]];
        if (n.track != t || n.voice != v || n.startBar >= r.sourceBar || n.endBar < r.sourceBar) continue;
        if (m->coverStart[r.sourceBar] <= n.startBar) continue;
        const double end = m->sourceStart[n.endBar] + n.endOffset;
        if (!(end > double(base))) continue;
        EntitySnapshot e;
        e.clear();
        if (!notePosition(row, n, clip, &e)) continue;
        e.noteCore.start = 0;
        e.noteCore.length = std::min(roundTicks(end - double(base)), clipLength);
        if (e.noteCore.length <= 0 || !isRecordValid(*m->doc, e)) continue;
        m->pendingNotes.push(PendingEntity{e, -1, 0});
        ++m->report->notesPut;
        ++m->report->carriedNotes;
    }
}

// Puts the clip's entities in the order of its lists (notes by start and
// string, then chords by start), the order a song file gives them back in,
// so that an imported song and the same song reopened hold the same handles.
// Puts the entities in the order of their places. The snapshots are large:
// their places are sorted, not the snapshots themselves, and the index as the
// last key keeps equal places in the order they came.
void putInOrder(MergeState* m, const Array<PendingEntity>& pending, bool notes) {
    Array<PendingPlace>& order = m->pendingOrder;
    order.clear();
    order.grow(pending.count);
    for (uint32_t i = 0; i < pending.count; ++i) {
        const EntitySnapshot& e = pending[i].snapshot;
        if (!notes) {
            order.push(PendingPlace{e.chord.start, 0, i});
            continue;
        }
        const uint32_t string = e.has(ComponentBit::kStringFret) ? uint32_t(e.stringFret.string) : 255u;
        order.push(PendingPlace{e.noteCore.start, string, i});
    }
    std::sort(order.begin(), order.end(), [](const PendingPlace& a, const PendingPlace& b) {
        if (a.start != b.start) return a.start < b.start;
        if (a.key != b.key) return a.key < b.key;
        return a.index < b.index;
    });
    for (const PendingPlace& place : order) {
        const PendingEntity& p = pending[place.index];
        uint64_t h = 0;
        m->doc->newEntityId(&h);
        m->doc->putEntity(h, &p.snapshot, nullptr);
        if (notes && p.note >= 0) m->noteEntity[uint32_t(p.note)] = h;
    }
}

void putPending(MergeState* m) {
    putInOrder(m, m->pendingNotes, true);
    putInOrder(m, m->pendingChords, false);
    m->pendingNotes.clear();
    m->pendingChords.clear();
}

}  // namespace

void linkImportGraces(MergeState* m) {
    const ImportScore& s = *m->model;
    const uint32_t bars = s.bars.count;
    const uint32_t count = s.notes.count;
    m->noteBarIndex.pushZeroed(bars + 1);
    uint32_t i = 0;
    for (uint32_t b = 0; b <= bars; ++b) {
        while (i < count && s.notes[i].startBar < b) ++i;
        m->noteBarIndex[b] = int32_t(i);
    }
    for (uint32_t k = 1; k < count; ++k) KV_CHECK(s.notes[k].startBar >= s.notes[k - 1].startBar);
    if (count) KV_CHECK(s.notes[count - 1].startBar < bars);
    m->graceOwner.pushZeroed(count);
    m->firstGrace.pushZeroed(count);
    m->nextGrace.pushZeroed(count);
    m->noteEntity.pushZeroed(count);
    for (uint32_t n = 0; n < count; ++n) {
        m->graceOwner[n] = -1;
        m->firstGrace[n] = -1;
        m->nextGrace[n] = -1;
        const ImportNote& note = s.notes[n];
        KV_CHECK(note.endBar >= note.startBar && note.endBar < bars);
        if (!note.isGrace && note.endBar > note.startBar) m->spanning.push(n);
    }
    for (uint32_t g = 0; g < count; ++g) {
        const ImportNote& grace = s.notes[g];
        if (!grace.isGrace) continue;
        m->graceOwner[g] = -2;
        int32_t best = -1;
        int32_t bestDistance = 0;
        for (int32_t c = m->noteBarIndex[grace.startBar]; c < m->noteBarIndex[grace.startBar + 1]; ++c) {
            const ImportNote& main = s.notes[uint32_t(c)];
            if (main.isGrace || main.track != grace.track || main.voice != grace.voice) continue;
            if (std::fabs(main.start - grace.graceTarget) > kGraceMatch) continue;
            const int32_t distance = grace.string != kImportNoString ? std::abs(int32_t(grace.string) - main.string)
                                                                      : std::abs(int32_t(grace.fret) - main.fret);
            if (best < 0 || distance < bestDistance) {
                best = c;
                bestDistance = distance;
            }
        }
        if (best >= 0) m->graceOwner[g] = best;
    }
    // Each owner's graces in model order.
    for (uint32_t g = count; g-- > 0;) {
        const int32_t owner = m->graceOwner[g];
        if (owner < 0) continue;
        m->nextGrace[g] = m->firstGrace[uint32_t(owner)];
        m->firstGrace[uint32_t(owner)] = int32_t(g);
    }
}

void collectCarried(MergeState* m, uint32_t trackIndex, uint32_t voice) {
    const ImportScore& s = *m->model;
    const uint32_t bars = s.bars.count;
    Array<uint8_t> runStart;
    Array<uint32_t> active;
    runStart.init(m->allocator);
    active.init(m->allocator);
    runStart.pushZeroed(bars);
    for (const MergeRun& r : m->runs) runStart[r.sourceBar] = 1;
    m->carriedFirst.clear();
    m->carriedItems.clear();
    m->carriedFirst.pushZeroed(bars + 1);
    // A sweep over the bars: the notes begun before a bar that still sound
    // in it, kept in model order.
    uint32_t next = 0;
    for (uint32_t b = 0; b < bars; ++b) {
        m->carriedFirst[b] = m->carriedItems.count;
        if (!runStart[b]) continue;
        for (; next < m->spanning.count && s.notes[m->spanning[next]].startBar < b; ++next) {
            const ImportNote& n = s.notes[m->spanning[next]];
            if (n.track == trackIndex && n.voice == voice) active.push(m->spanning[next]);
        }
        uint32_t kept = 0;
        for (uint32_t i = 0; i < active.count; ++i)
            if (s.notes[active[i]].endBar >= b) active[kept++] = active[i];
        active.count = kept;
        m->carriedItems.pushMany(active.data, active.count);
    }
    m->carriedFirst[bars] = m->carriedItems.count;
    runStart.free();
    active.free();
}

void fillImportClip(MergeState* m, uint32_t trackIndex, uint32_t voice, const MergeRun& r, uint32_t clipId,
                    int64_t clipLength) {
    const Track* row = trackOf(*m, trackIndex);
    if (!row) return;
    const Track track = *row;  // the table may move while entities are put
    const int64_t base = roundTicks(m->sourceStart[r.sourceBar]);
    putTuplets(m, trackIndex, voice, r, clipId, base);
    putChords(m, track, trackIndex, voice, r, clipId, base);
    const ImportScore& s = *m->model;
    const int32_t from = m->noteBarIndex[r.sourceBar];
    const int32_t to = m->noteBarIndex[r.sourceBar + r.count];
    for (int32_t i = from; i < to; ++i) {
        const ImportNote& n = s.notes[uint32_t(i)];
        if (n.track != trackIndex || n.voice != voice) continue;
        if (n.isGrace && m->graceOwner[uint32_t(i)] >= 0) continue;
        putNote(m, track, clipId, base, clipLength, uint32_t(i));
    }
    if (track.kind != kTrackDrums) putCarried(m, track, trackIndex, voice, r, clipId, base);
    putPending(m);
}

void putImportSlurs(MergeState* m) {
    const ImportScore& s = *m->model;
    for (const ImportSlur& is : s.slurs) {
        if (is.first < 0 || is.last < 0 || uint32_t(is.first) >= s.notes.count || uint32_t(is.last) >= s.notes.count)
            continue;
        const uint64_t a = m->noteEntity[uint32_t(is.first)];
        const uint64_t b = m->noteEntity[uint32_t(is.last)];
        if (!a || !b) continue;
        EntitySnapshot ea;
        EntitySnapshot eb;
        m->doc->entities.get(a, &ea);
        m->doc->entities.get(b, &eb);
        Slur row{};
        row.id = m->doc->takeNextId();
        row.clip = uint32_t(ea.noteClip.clip);
        const bool swap = eb.noteCore.start < ea.noteCore.start;
        row.from = swap ? b : a;
        row.to = swap ? a : b;
        row.kind = is.kind < 3 ? is.kind : 0;
        row.placement = is.placement < 3 ? is.placement : 0;
        if (!m->doc->isSlurValid(row) || !m->doc->slurEnds(row, nullptr, nullptr, nullptr, nullptr)) continue;
        m->doc->put(kRecordSlur, row.id, &row, nullptr, nullptr, UINT32_MAX);
        ++m->report->slurs;
    }
}

}  // namespace kv
