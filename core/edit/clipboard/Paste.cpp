#include "core/edit/clipboard/Paste.h"

#include <algorithm>
#include <cstring>

#include "core/edit/Refret.h"
#include "core/edit/clipboard/Clipboard.h"
#include "core/l10n/LocalText.h"
#include "core/model/DrumPieces.h"

namespace kv {

namespace {

constexpr int32_t kLowestFret = -99;
constexpr int32_t kHighestFret = 99;

struct HandlePair {
    uint64_t from;
    uint64_t to;
};

bool sameStrings(const Track& a, const Track& b) {
    if (a.kind != kTrackStrings || b.kind != kTrackStrings || a.count != b.count || a.capo != b.capo) return false;
    return std::memcmp(a.tuning, b.tuning, a.count) == 0;
}

// Drums go only onto drums, anything else only onto a non-drums track.
bool kindsMeet(const Track& source, const Track& target) {
    if (target.kind >= kTrackAudio) return false;
    return (source.kind == kTrackDrums) == (target.kind == kTrackDrums);
}

struct Paster {
    Editor* editor;
    const Document& scratch;
    Array<HandlePair> written;
    Array<uint64_t>* outNotes;
    PasteResult result;

    // Writes one pasted note into the target; false when it could not be.
    bool writeNote(uint32_t targetId, const PasteNote& n, EntitySnapshot s) {
        Document* doc = editor->doc;
        const Track* target = doc->trackById(targetId);
        if (target->kind == kTrackKeys && (s.noteCore.pitch < target->rangeLow || s.noteCore.pitch > target->rangeHigh)) {
            Track wider = *target;
            wider.rangeLow = std::min(wider.rangeLow, s.noteCore.pitch);
            wider.rangeHigh = std::max(wider.rangeHigh, s.noteCore.pitch);
            editor->history.setRow(doc, kRecordTrack, int32_t(wider.id), &wider);
            target = doc->trackById(targetId);
        }
        if (!n.keep) return false;
        if (target->kind == kTrackKeys) {
            removeComponent(&s, ComponentBit::kStringFret);
        } else {
            s.mask |= ComponentBit::kStringFret;
            s.stringFret.string = n.string;
            s.stringFret.fret = n.fret;
        }
        if (target->kind != kTrackDrums && (s.mask & ComponentBit::kGraces))
            doc->followGraces(scratch, n.snapshot, &s);
        if (!isRecordValid(*doc, s)) {
            for (uint32_t bit : {ComponentBit::kBend, ComponentBit::kGraces, ComponentBit::kMods, ComponentBit::kOrnament})
                removeComponent(&s, bit);
            if (!isRecordValid(*doc, s)) return false;
        }
        uint64_t h = 0;
        doc->newEntityId(&h);
        editor->history.recordEntity(doc, h, &s);
        written.push(HandlePair{n.entity, h});
        if (outNotes) outNotes->push(h);
        ++result.notes;
        return true;
    }

    uint64_t copyOf(uint64_t from) const {
        for (const HandlePair& p : written)
            if (p.from == from) return p.to;
        return 0;
    }
};

void collectClipNotes(const Document& scratch, const StoredClip& clip, int64_t offset, Array<PasteNote>* out) {
    for (uint64_t h : clip.notes) {
        PasteNote* n = out->pushZeroed(1);
        n->entity = h;
        scratch.entities.get(h, &n->snapshot);
        n->tick = offset + n->snapshot.noteCore.start;
    }
}

int32_t scratchTrackIndex(const Document& scratch, uint32_t trackId) {
    for (uint32_t i = 0; i < scratch.tracks.count; ++i)
        if (scratch.tracks[i].id == trackId) return int32_t(i);
    return -1;
}

void pasteClips(Paster* p, const PasteTarget& target, Array<uint32_t>* outPlacements) {
    Document* doc = p->editor->doc;
    const Document& scratch = p->scratch;
    Allocator* a = doc->allocator;
    Array<Placement> order;
    order.init(a);
    order.pushMany(scratch.placements.data, scratch.placements.count);
    std::stable_sort(order.begin(), order.end(), [](const Placement& x, const Placement& y) { return x.start < y.start; });
    Array<HandlePair> clips;  // scratch clip -> new clip
    clips.init(a);
    Array<PasteNote> notes;
    notes.init(a);
    for (const Placement& placed : order) {
        const StoredClip* clip = scratch.clipById(placed.clip);
        const Track* source = clip ? scratch.trackById(clip->trackId) : nullptr;
        const int32_t i = source ? scratchTrackIndex(scratch, source->id) : -1;
        const uint64_t index = uint64_t(target.trackIndex) + uint64_t(i < 0 ? 0 : i);
        const Track* dest = i >= 0 && index < doc->tracks.count ? doc->trackAt(uint32_t(index)) : nullptr;
        const uint32_t voice = dest && target.voiceFor ? target.voiceFor(target.user, uint32_t(index)) : 0;
        if (!dest || !kindsMeet(*source, *dest) || voice == 0) {
            ++p->result.skipped;
            continue;
        }
        const uint32_t destId = dest->id;
        uint32_t newClip = 0;
        for (const HandlePair& c : clips)
            if (c.from == clip->id) newClip = uint32_t(c.to);
        if (!newClip) {
            ClipContent row{};
            row.id = doc->takeNextId();
            row.trackId = destId;
            row.length = clip->length;
            row.mods = clip->mods;
            std::memcpy(row.name, clip->name, sizeof row.name);
            p->editor->history.setRow(doc, kRecordClipContent, int32_t(row.id), &row);
            newClip = row.id;
            clips.push(HandlePair{clip->id, newClip});
            notes.clear();
            collectClipNotes(scratch, *clip, 0, &notes);
            mapPastedNotes(*source, scratch, *doc->trackById(destId), 0, &notes);
            for (const PasteNote& n : notes) {
                EntitySnapshot s = n.snapshot;
                s.noteClip.clip = int32_t(newClip);
                if (!p->writeNote(destId, n, s)) ++p->result.skipped;
            }
            const bool keepDiagrams = sameStrings(*source, *doc->trackById(destId));
            for (uint64_t h : clip->chords) {
                EntitySnapshot s;
                scratch.entities.get(h, &s);
                s.chordClip.clip = int32_t(newClip);
                if (!keepDiagrams) {
                    s.chord.hasFrets = 0;
                    s.chord.fret = 0;
                    std::memset(s.chord.frets, 0, sizeof s.chord.frets);
                }
                if (!isRecordValid(*doc, s)) continue;
                uint64_t copy = 0;
                doc->newEntityId(&copy);
                p->editor->history.recordEntity(doc, copy, &s);
            }
            for (const Tuplet& t : scratch.tuplets) {
                if (t.clip != clip->id) continue;
                Tuplet copy = t;
                copy.id = doc->takeNextId();
                copy.clip = newClip;
                if (doc->isRhythmValid(copy, true)) p->editor->history.setRow(doc, kRecordTuplet, int32_t(copy.id), &copy);
            }
        }
        Placement row{};
        row.id = doc->takeNextId();
        row.voice = voice;
        row.clip = newClip;
        row.start = std::max<int64_t>(0, placed.start + target.tick);
        row.span = placed.span;
        p->editor->history.setRow(doc, kRecordPlacement, int32_t(row.id), &row);
        if (outPlacements) outPlacements->push(row.id);
        ++p->result.placements;
        p->result.endTick = std::max(p->result.endTick, row.start + doc->placementLength(row));
    }
    notes.free();
    clips.free();
    order.free();
}

void pasteNotes(Paster* p, const PasteTarget& target) {
    Document* doc = p->editor->doc;
    const Document& scratch = p->scratch;
    Array<PasteNote> notes;
    notes.init(doc->allocator);
    for (uint32_t i = 0; i < scratch.tracks.count; ++i) {
        const Track& source = scratch.tracks[i];
        notes.clear();
        for (const Placement& placed : scratch.placements) {
            const StoredClip* clip = scratch.clipById(placed.clip);
            if (clip && clip->trackId == source.id) collectClipNotes(scratch, *clip, placed.start + target.tick, &notes);
        }
        if (!notes.count) continue;
        const uint64_t index = uint64_t(target.trackIndex) + i;
        const Track* dest = index < doc->tracks.count ? doc->trackAt(uint32_t(index)) : nullptr;
        if (!dest || !kindsMeet(source, *dest)) {
            p->result.skipped += int32_t(notes.count);
            continue;
        }
        const uint32_t destId = dest->id;
        std::stable_sort(notes.begin(), notes.end(), [](const PasteNote& x, const PasteNote& y) { return x.tick < y.tick; });
        int32_t shift = 0;
        if (target.string >= 0 && scratch.tracks.count == 1 && source.kind == kTrackStrings &&
            dest->kind == kTrackStrings) {
            int32_t lowest = INT32_MAX;
            for (const PasteNote& n : notes)
                if (n.tick == notes[0].tick && (n.snapshot.mask & ComponentBit::kStringFret))
                    lowest = std::min<int32_t>(lowest, n.snapshot.stringFret.string);
            if (lowest != INT32_MAX) shift = target.string - lowest;
        }
        mapPastedNotes(source, scratch, *dest, shift, &notes);
        if (!target.clipAt) {
            p->result.skipped += int32_t(notes.count);
            continue;
        }
        for (const PasteNote& n : notes) {
            const Placement* placed = target.clipAt(target.user, uint32_t(index), n.tick);
            const StoredClip* clip = placed ? doc->clipById(placed->clip) : nullptr;
            if (!clip || clip->length <= 0 || n.tick < placed->start) {
                ++p->result.skipped;
                continue;
            }
            EntitySnapshot s = n.snapshot;
            s.noteCore.start = (n.tick - placed->start) % clip->length;
            if (s.noteCore.start + s.noteCore.length > clip->length) s.noteCore.length = clip->length - s.noteCore.start;
            s.noteClip.clip = int32_t(clip->id);
            const int64_t length = s.noteCore.length;
            if (!p->writeNote(destId, n, s)) {
                ++p->result.skipped;
                continue;
            }
            p->result.endTick = std::max(p->result.endTick, n.tick + length);
        }
    }
    notes.free();
}

void pasteSlurs(Paster* p) {
    Document* doc = p->editor->doc;
    for (const Slur& slur : p->scratch.slurs) {
        const uint64_t from = p->copyOf(slur.from);
        const uint64_t to = p->copyOf(slur.to);
        if (!from || !to) continue;
        const int32_t clip = doc->entities.component<NoteClip>(from).clip;
        if (doc->entities.component<NoteClip>(to).clip != clip) continue;
        Slur copy = slur;
        copy.id = doc->takeNextId();
        copy.clip = uint32_t(clip);
        copy.from = from;
        copy.to = to;
        if (doc->isSlurValid(copy)) p->editor->history.setRow(doc, kRecordSlur, int32_t(copy.id), &copy);
    }
}

// The string on which a pitch needs the lowest fret, -1 when none can play it.
int32_t lowestFretString(const Track& t, uint32_t pitch, int32_t* fret) {
    int32_t best = -1;
    for (uint32_t s = 0; s < t.count; ++s) {
        const int32_t f = int32_t(pitch) - t.capo - t.tuning[s];
        if (f < 0 || f > t.maxFret) continue;
        if (best < 0 || f < *fret) {
            best = int32_t(s);
            *fret = f;
        }
    }
    return best;
}

}  // namespace

void mapPastedNotes(const Track& source, const Document& doc, const Track& target, int32_t shift,
                    Array<PasteNote>* notes) {
    (void)doc;
    if (target.kind == kTrackDrums) {
        const bool sameLanes = source.count == target.count &&
                               std::memcmp(source.laneElement, target.laneElement, target.count) == 0;
        for (PasteNote& n : *notes) {
            n.keep = 0;
            if (sameLanes) {
                n.string = n.snapshot.stringFret.string;
                n.fret = n.snapshot.stringFret.fret;
                n.keep = 1;
                continue;
            }
            for (uint32_t lane = 0; lane < target.count && !n.keep; ++lane) {
                const DrumPiece* piece = Track::lanePiece(target, lane);
                if (!piece) continue;
                for (uint32_t k = 0; k < piece->techniqueCount; ++k)
                    if (piece->techniques[k].note == n.snapshot.noteCore.pitch) {
                        n.string = uint8_t(lane);
                        n.fret = int8_t(k);
                        n.keep = 1;
                        break;
                    }
            }
        }
        return;
    }
    if (target.kind == kTrackKeys) {
        for (PasteNote& n : *notes) n.keep = 1;
        return;
    }
    if (source.kind == kTrackKeys) {
        FretContext context{};
        context.stringCount = target.count;
        std::memcpy(context.tuning, target.tuning, sizeof context.tuning);
        context.capo = target.capo;
        context.maxFret = target.maxFret;
        Array<FretNote> wanted;
        Array<uint8_t> placed;
        wanted.init(doc.allocator);
        placed.init(doc.allocator);
        for (const PasteNote& n : *notes)
            wanted.push(FretNote{n.tick, n.snapshot.noteCore.pitch, n.snapshot.noteCore.length});
        placed.pushZeroed(2 * notes->count);
        const bool assigned = assignFrets(context, wanted.data, wanted.count, placed.data, doc.allocator);
        for (uint32_t i = 0; i < notes->count; ++i) {
            PasteNote& n = notes->data[i];
            if (assigned) {
                n.string = placed.data[2 * i];
                n.fret = int8_t(placed.data[2 * i + 1]);
                n.keep = 1;
                continue;
            }
            int32_t fret = 0;
            const int32_t string = lowestFretString(target, n.snapshot.noteCore.pitch, &fret);
            n.keep = string >= 0;
            n.string = uint8_t(string < 0 ? 0 : string);
            n.fret = int8_t(fret);
        }
        wanted.free();
        placed.free();
        return;
    }
    for (const PasteNote& n : *notes) {
        const int32_t moved = int32_t(n.snapshot.stringFret.string) + shift;
        if (moved < 0 || moved >= int32_t(target.count)) shift = 0;
    }
    const bool keepFrets =
        source.count == target.count && source.capo == target.capo && shift == 0 &&
        std::memcmp(source.tuning, target.tuning, target.count) == 0;
    for (PasteNote& n : *notes) {
        int32_t string = int32_t(n.snapshot.stringFret.string) + shift;
        if (string >= int32_t(target.count)) string = int32_t(target.count) - 1;
        if (string < 0) string = 0;
        n.string = uint8_t(string);
        const int32_t fret = keepFrets ? n.snapshot.stringFret.fret
                                       : int32_t(n.snapshot.noteCore.pitch) - target.capo - target.tuning[string];
        n.keep = fret >= kLowestFret && fret <= kHighestFret;
        n.fret = int8_t(n.keep ? fret : 0);
    }
}

EditResult pasteClipboard(Editor* editor, const uint8_t* bytes, uint64_t length, const PasteTarget& target,
                          Array<uint64_t>* outNotes, Array<uint32_t>* outPlacements, PasteResult* out) {
    Document* doc = editor->doc;
    ClipboardScratch scratch;
    const bool recognised = clipboardKind(&scratch, bytes, length, doc->allocator);
    if (!recognised || target.trackIndex >= doc->tracks.count || target.tick < 0) {
        scratch.package.clear();
        scratch.doc.free();
        if (out) std::memset(out, 0, sizeof *out);
        return kEditBadArgument;
    }
    Paster p{editor, scratch.doc, {}, outNotes, {}};
    p.written.init(doc->allocator);
    p.result.kind = scratch.kind;
    p.result.endTick = target.tick;
    editor->history.begin(tr<"Paste">());
    if (scratch.kind == kClipboardClips)
        pasteClips(&p, target, outPlacements);
    else
        pasteNotes(&p, target);
    pasteSlurs(&p);
    const bool nothing = p.result.notes == 0 && p.result.placements == 0;
    if (nothing)
        editor->history.rollback(doc);
    else
        editor->history.end();
    if (out) *out = p.result;
    p.written.free();
    scratch.package.clear();
    scratch.doc.free();
    return nothing ? kEditBadArgument : kEditDone;
}

}  // namespace kv
