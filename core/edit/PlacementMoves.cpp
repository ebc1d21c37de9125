#include <cstring>

#include "core/edit/ClipUses.h"
#include "core/edit/Editor.h"
#include "core/edit/KeysRange.h"
#include "core/edit/Refret.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"

// Dragging a placement to another time or voice, or duplicating it there.
// A clip that lands on a track of another kind is converted: its notes get
// that track's strings, lanes or plain pitches, and what cannot be carried
// is left behind.

namespace kv {

namespace {

using CB = ComponentBit;

constexpr uint8_t kMove = 0;
constexpr uint8_t kDuplicate = 1;
constexpr uint8_t kDuplicateLinked = 2;

ClipContent contentRow(const StoredClip& c) {
    ClipContent row = c;
    row.reserved = 0;
    return row;
}

// The first lane (in lane order) with a technique (in technique order) that
// sounds that MIDI note.
bool drumHitOf(const Track& t, uint32_t pitch, uint8_t* lane, uint8_t* technique) {
    for (uint32_t l = 0; l < t.count && l < kMaxDrumLanes; ++l) {
        const DrumPiece* piece = Track::lanePiece(t, l);
        if (!piece) continue;
        for (uint32_t k = 0; k < piece->techniqueCount && k < kMaxDrumTechniques; ++k) {
            if (piece->techniques[k].note != pitch) continue;
            *lane = uint8_t(l);
            *technique = uint8_t(k);
            return true;
        }
    }
    return false;
}

// Chord diagrams only mean the same on the same strings.
bool sameStrings(const Track* a, const Track* b) {
    return a && b && a->kind == kTrackStrings && b->kind == kTrackStrings && a->count == b->count &&
           a->capo == b->capo && a->count <= kMaxTrackStrings && std::memcmp(a->tuning, b->tuning, a->count) == 0;
}

// Strings and frets on the target for every note of the list (two bytes a
// note), or false when the passage cannot be fingered there.
bool fretsOnTarget(const Document& d, const Array<uint64_t>& notes, const Track& target, Array<uint8_t>* places) {
    FretContext context;
    std::memset(&context, 0, sizeof context);
    context.stringCount = target.count;
    std::memcpy(context.tuning, target.tuning, sizeof context.tuning);
    context.capo = target.capo;
    context.maxFret = target.maxFret;
    Array<FretNote> passage;
    passage.init(d.allocator);
    for (uint64_t h : notes) {
        EntitySnapshot s;
        d.entities.get(h, &s);
        passage.push(FretNote{s.noteCore.start, s.noteCore.pitch, 0});
    }
    places->pushZeroed(notes.count * 2);
    const bool placed =
        target.count > 0 && assignFrets(context, passage.data, passage.count, places->data, d.allocator);
    passage.free();
    return placed;
}

// The note adapted to the target track; false when it has no place there.
bool adaptNote(const Document& d, const Track& target, const EntitySnapshot& before, const uint8_t* place,
               EntitySnapshot* s) {
    const uint32_t pitch = before.noteCore.pitch;
    if (target.kind == kTrackDrums) {
        uint8_t lane = 0, technique = 0;
        if (!drumHitOf(target, pitch, &lane, &technique)) return false;
        s->mask |= CB::kStringFret;
        s->stringFret.string = lane;
        s->stringFret.fret = int8_t(technique);
    } else if (target.kind == kTrackKeys) {
        removeComponent(s, CB::kStringFret);
    } else {
        const uint32_t count = target.count;
        uint32_t string = count ? count - 1 : 0;
        int32_t fret = 0;
        if (place) {
            string = place[0];
            fret = place[1];
        } else {
            if (before.has(CB::kStringFret) && before.stringFret.string < count) string = before.stringFret.string;
            fret = int32_t(pitch) - int32_t(target.capo) - int32_t(target.tuning[string < 16 ? string : 0]);
            fret = fret < -99 ? -99 : fret > 99 ? 99 : fret;
        }
        s->mask |= CB::kStringFret;
        std::memset(&s->stringFret, 0, sizeof s->stringFret);
        s->stringFret.string = uint8_t(string);
        s->stringFret.fret = int8_t(fret);
    }
    // Grace notes keep their interval to the note (drum graces their lane offset).
    d.followGraces(d, before, s);
    return true;
}

// Copies clip `from` into the new clip `to` of another track, converting
// every note and chord to that track's kind; joins the open step.
void convertClip(Editor& e, uint32_t from, uint32_t to) {
    Document& d = *e.doc;
    const StoredClip* source = d.clipById(from);
    const StoredClip* target = d.clipById(to);
    const Track* targetTrack = target ? d.trackById(target->trackId) : nullptr;
    if (!source || !targetTrack) return;
    const Track track = *targetTrack;
    const bool keepDiagrams = sameStrings(d.trackById(source->trackId), &track);

    Array<uint64_t> olds, news, chords;
    Array<uint8_t> places;
    olds.init(d.allocator);
    news.init(d.allocator);
    chords.init(d.allocator);
    places.init(d.allocator);
    olds.pushMany(source->notes.data, source->notes.count);
    chords.pushMany(source->chords.data, source->chords.count);
    const bool fretted = track.kind == kTrackStrings && fretsOnTarget(d, olds, track, &places);

    for (uint32_t i = 0; i < olds.count; ++i) {
        EntitySnapshot before, s;
        d.entities.get(olds[i], &before);
        s = before;
        s.noteClip.clip = int32_t(to);
        uint64_t id = 0;
        if (adaptNote(d, track, before, fretted ? &places[i * 2] : nullptr, &s)) {
            if (!isRecordValid(d, s)) {
                // Once more without what the other instrument cannot play.
                for (uint32_t bit : {CB::kBend, CB::kGraces, CB::kMods, CB::kOrnament}) removeComponent(&s, bit);
            }
            if (isRecordValid(d, s)) {
                d.newEntityId(&id);
                e.history.recordEntity(&d, id, &s);
            }
        }
        news.push(id);
    }
    if (track.kind != kTrackDrums) e.copyClipSlurs(from, to, olds.data, news.data, olds.count);

    for (uint64_t h : chords) {
        EntitySnapshot s;
        d.entities.get(h, &s);
        s.chordClip.clip = int32_t(to);
        if (!keepDiagrams) {
            s.chord.hasFrets = 0;
            s.chord.fret = 0;
            std::memset(s.chord.frets, 0, sizeof s.chord.frets);
        }
        if (!isRecordValid(d, s)) continue;
        uint64_t id = 0;
        d.newEntityId(&id);
        e.history.recordEntity(&d, id, &s);
    }
    e.copyClipRhythms(from, to, 0);
    widenKeysRangeToClip(e, to);

    places.free();
    chords.free();
    news.free();
    olds.free();
}

const char* moveName(uint8_t mode) {
    if (mode == kDuplicate) return tr<"Duplicate Clip">();
    if (mode == kDuplicateLinked) return tr<"Duplicate Clip (Linked)">();
    return tr<"Move Clip">();
}

}  // namespace

EditResult Editor::moveOrCopyPlacement(uint32_t placement, uint32_t voice, int64_t start, uint8_t mode,
                                       uint32_t* outPlacement) {
    if (outPlacement) *outPlacement = 0;
    const Placement* p = doc->placementById(placement);
    if (!p || start < 0 || mode > kDuplicateLinked) return kEditBadArgument;
    const Voice* to = doc->voiceById(voice);
    const Voice* from = doc->voiceById(p->voice);
    if (!to || !from) return kEditBadArgument;
    const Track* targetTrack = doc->trackById(to->trackId);
    const Track* ownTrack = doc->trackById(from->trackId);
    if (!targetTrack || !ownTrack) return kEditBadArgument;
    const bool sameTrack = to->trackId == from->trackId;
    // Recorded sound plays only on an audio track, and an audio track holds
    // no notes: a clip crosses between them no more than between drums and
    // the rest (the song file would drop it).
    if (!sameTrack &&
        (mode == kDuplicateLinked || (ownTrack->kind == kTrackDrums) != (targetTrack->kind == kTrackDrums) ||
         (ownTrack->kind == kTrackAudio) != (targetTrack->kind == kTrackAudio)))
        return kEditBadArgument;
    const bool newContent = mode == kDuplicate || (mode == kMove && !sameTrack);
    if (newContent && !doc->clipById(p->clip)) return kEditBadArgument;

    Placement row = *p;
    const uint32_t oldClip = row.clip;
    const uint32_t targetTrackId = to->trackId;
    history.begin(moveName(mode));
    if (mode == kMove && !sameTrack) dropTakes(placement);
    if (newContent) {
        ClipContent c = contentRow(*doc->clipById(oldClip));
        c.id = doc->takeNextId();
        c.trackId = targetTrackId;
        history.setRow(doc, kRecordClipContent, int32_t(c.id), &c);
        if (sameTrack)
            copyClipContents(oldClip, c.id);
        else
            convertClip(*this, oldClip, c.id);
        row.clip = c.id;
    }
    row.voice = voice;
    row.start = start;
    if (mode != kMove) row.id = doc->takeNextId();
    history.setRow(doc, kRecordPlacement, int32_t(row.id), &row);
    // The old content goes with its last use; a take of another placement still uses it.
    if (mode == kMove && row.clip != oldClip && doc->clipById(oldClip) && !isClipShown(*doc, oldClip) &&
        !isClipTaken(*doc, oldClip))
        eraseClipContent(oldClip);
    history.end();

    // A step a validator refused leaves the row as it was.
    const Placement* kept = doc->placementById(row.id);
    if (!kept || std::memcmp(kept, &row, sizeof row) != 0) return kEditRefused;
    if (outPlacement) *outPlacement = row.id;
    return kEditDone;
}

}  // namespace kv
