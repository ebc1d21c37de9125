#include <algorithm>
#include <cstring>

#include "core/base/HandlePool.h"
#include "core/edit/Editor.h"
#include "core/edit/Refret.h"
#include "core/edit/harmony/Transpose.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"
#include "core/ui/inspect/KeyEstimate.h"

// Moving written music by semitones: notes, the chord symbols among them and,
// for the whole song, the key signatures, as one step "Transpose".

namespace kv {

namespace {

using CB = ComponentBit;

// Shifts past this are refused: no note survives them, and the sums stay in range.
constexpr int32_t kMaxShift = 1 << 20;

uint64_t handleOrder(uint64_t h) {
    const Handle x = Handle::of(h);
    return (uint64_t(x.index) << 32) | x.gen;
}

bool isDrumClip(const Document& d, int32_t clip) {
    const Track* t = d.trackOfClip(uint32_t(clip));
    return t && t->kind == kTrackDrums;
}

// The note moved by a shift into `after`; false when it would have no valid
// pitch or the Document would refuse it. `skip` is set for a handle that is
// no note of a pitched track (nothing to move).
bool movedNote(const Document& d, uint64_t h, int32_t shift, EntitySnapshot* after, bool* skip) {
    *skip = true;
    if (!d.entities.isAlive(h)) return true;
    EntitySnapshot before;
    d.entities.get(h, &before);
    if (!before.has(CB::kNoteCore | CB::kNoteClip)) return true;
    const Track* t = d.trackOfClip(uint32_t(before.noteClip.clip));
    if (!t || t->kind == kTrackDrums) return true;
    *skip = false;
    *after = before;
    if (before.has(CB::kStringFret)) {
        const int32_t fret = before.stringFret.fret + shift;
        const int32_t pitch = d.pitchAt(uint32_t(before.noteClip.clip), before.stringFret.string, fret);
        if (pitch < 0 || pitch > 127) return false;
        after->stringFret.fret = int8_t(fret);
    } else {
        const int32_t pitch = before.noteCore.pitch + shift;
        if (pitch < 0 || pitch > 127) return false;
        after->noteCore.pitch = uint8_t(pitch);
    }
    if (after->has(CB::kNoteHints)) {
        after->noteHints.spell = 0;
        const NoteHints& hints = after->noteHints;
        if (!hints.stem && !hints.beam && !hints.staff) removeComponent(after, CB::kNoteHints);
    }
    d.followGraces(d, before, after);
    return isRecordValid(d, *after);
}

bool offNeck(int32_t fret, const Track& t) { return fret < 0 || fret > int32_t(t.maxFret); }

// The clip's fretted notes that start together with a note needing re-fretting.
void refretChords(Editor& e, uint32_t clipId, const Array<int64_t>& starts, TransposeResult* result) {
    const StoredClip* clip = e.doc->clipById(clipId);
    if (!clip || !starts.count) return;
    Array<uint64_t> list;
    list.init(e.doc->allocator);
    for (uint64_t h : clip->notes) {
        if (!e.doc->entities.isAlive(h) || !(e.doc->entities.mask(h) & CB::kStringFret)) continue;
        const int64_t start = e.doc->entities.component<NoteCore>(h).start;
        if (std::find(starts.begin(), starts.end(), start) != starts.end()) list.push(h);
    }
    e.refretMoved(list.data, list.count, result);
    list.free();
}

// Bars whose keys are estimated at most; a song running further (a far-off
// placement) reads key 0 there rather than asking for gigabytes.
constexpr uint32_t kMaxEstimatedBars = 1u << 20;

// The key of each bar that chord symbols are respelled for: the key
// signature in force (0 before the first), else the keys estimated from the
// notes up to the bar of the song's end (the last one beyond it), else 0.
struct BarKeys {
    const Document* doc;
    bool signatures;
    Array<uint8_t> estimated;

    void init(const Document& d, bool needed) {
        doc = &d;
        signatures = d.keys.count > 0;
        estimated.init(d.allocator);
        if (signatures || !needed) return;
        uint64_t bars = uint64_t(d.meters.barOf(d.songEndTick())) + 1;
        if (bars > kMaxEstimatedBars) bars = kMaxEstimatedBars;
        Array<uint8_t> modes;
        modes.init(d.allocator);
        if (!estimateKeysPerBar(d, uint32_t(bars), &estimated, &modes)) estimated.clear();
        modes.free();
    }
    void free() { estimated.free(); }
    int32_t at(uint32_t bar) const {
        if (signatures) {
            const KeySignature* k = doc->keyAt(bar);
            return k ? k->fifths : 0;
        }
        if (!estimated.count) return 0;
        return int8_t(estimated[bar < estimated.count ? bar : estimated.count - 1]);
    }
};

int64_t firstPlacementStart(const Document& d, uint32_t clip) {
    for (const Placement& p : d.placements)
        if (p.clip == clip) return p.start;
    return 0;
}

void moveChord(Editor& e, uint64_t h, int32_t semitones, const BarKeys& keys, TransposeResult* result) {
    Document& d = *e.doc;
    if (!d.entities.isAlive(h)) return;
    EntitySnapshot s;
    d.entities.get(h, &s);
    if (!s.has(CB::kChord | CB::kChordClip)) return;
    const int64_t tick = s.chord.start + firstPlacementStart(d, uint32_t(s.chordClip.clip));
    const int32_t key = keys.at(d.meters.barOf(tick));
    char name[Chord::kNameBytes];
    if (!transposeChordText(s.chord.name, semitones, key, name, sizeof name)) return;
    s.chord.setName(name);
    const Track* t = d.trackOfClip(uint32_t(s.chordClip.clip));
    const bool fretted = t && t->kind == kTrackStrings;
    // A chords track's diagrams are for six strings.
    const uint32_t strings = !t ? 0 : t->kind == kTrackChords ? 6 : t->count;
    shiftChordDiagram(&s.chord, semitones, strings, fretted ? t->maxFret : 24);
    if (!isRecordValid(d, s)) return;
    e.history.recordEntity(&d, h, &s);
    ++result->chordsMoved;
}

}  // namespace

void NoteGroups::init(Allocator* a) {
    groups.init(a);
    moveKeys = 0;
}

void NoteGroups::free() {
    for (NoteGroup& g : groups) {
        g.notes.free();
        g.chords.free();
    }
    groups.free();
}

NoteGroup* NoteGroups::groupFor(int32_t clip) {
    for (NoteGroup& g : groups)
        if (g.clip == clip) return &g;
    NoteGroup* g = groups.pushZeroed(1);
    g->clip = clip;
    g->notes.init(groups.allocator);
    g->chords.init(groups.allocator);
    return g;
}

EditResult Editor::transposeGroups(const NoteGroups& groups, int32_t semitones, uint32_t mode,
                                   TransposeResult* result) {
    TransposeResult counts{};
    if (result) *result = counts;
    if (semitones == 0) return kEditDone;
    if (semitones > kMaxShift || semitones < -kMaxShift) return kEditBadArgument;

    for (const NoteGroup& g : groups.groups) {
        if (!doc->trackOfClip(uint32_t(g.clip))) continue;
        for (uint64_t h : g.notes) {
            EntitySnapshot after;
            bool skip = false;
            if (!movedNote(*doc, h, semitones, &after, &skip)) return kEditRefused;
        }
    }

    bool anyChords = false;
    for (const NoteGroup& g : groups.groups) anyChords |= g.chords.count > 0;
    BarKeys keys;
    keys.init(*doc, anyChords);
    Array<int64_t> starts;
    starts.init(doc->allocator);

    history.begin(tr<"Transpose">());
    for (const NoteGroup& g : groups.groups) {
        const Track* t = doc->trackOfClip(uint32_t(g.clip));
        if (!t) continue;
        const bool fretted = t->kind == kTrackStrings;
        const Track track = *t;
        starts.clear();
        for (uint64_t h : g.notes) {
            EntitySnapshot after;
            bool skip = false;
            if (!movedNote(*doc, h, semitones, &after, &skip) || skip) continue;
            history.recordEntity(doc, h, &after);
            ++counts.notesMoved;
            if (fretted && after.has(CB::kStringFret) &&
                (mode == kRefretAll || offNeck(after.stringFret.fret, track)))
                starts.push(after.noteCore.start);
        }
        if (fretted) refretChords(*this, uint32_t(g.clip), starts, &counts);
        for (uint64_t h : g.chords) moveChord(*this, h, semitones, keys, &counts);
    }
    if (groups.moveKeys) {
        for (uint32_t i = 0; i < doc->keys.count; ++i) {
            KeySignature k = doc->keys[i];
            k.fifths = int8_t(transposeKey(k.fifths, semitones));
            history.setRow(doc, kRecordKeySignature, int32_t(k.bar), &k);
            ++counts.keysMoved;
        }
    }
    history.end();
    starts.free();
    keys.free();
    if (result) *result = counts;
    return kEditDone;
}

EditResult Editor::transposeNotes(const uint64_t* notes, uint32_t count, int32_t semitones, uint32_t mode,
                                  TransposeResult* result) {
    if (result) *result = TransposeResult{};
    if (!notes) count = 0;
    Array<uint64_t> sorted;
    sorted.init(doc->allocator);
    for (uint32_t i = 0; i < count; ++i)
        if (doc->entities.isAlive(notes[i]) && (doc->entities.mask(notes[i]) & (CB::kNoteCore | CB::kNoteClip)) ==
                                                   (CB::kNoteCore | CB::kNoteClip))
            sorted.push(notes[i]);
    std::sort(sorted.begin(), sorted.end(), [](uint64_t a, uint64_t b) { return handleOrder(a) < handleOrder(b); });
    auto listed = [&sorted](uint64_t h) {
        return std::binary_search(sorted.begin(), sorted.end(), h,
                                  [](uint64_t a, uint64_t b) { return handleOrder(a) < handleOrder(b); });
    };

    NoteGroups groups;
    groups.init(doc->allocator);
    for (const StoredClip& clip : doc->contents) {
        if (!sorted.count) break;
        if (isDrumClip(*doc, int32_t(clip.id))) continue;
        NoteGroup* g = nullptr;
        int64_t from = 0, to = 0;
        for (uint64_t h : clip.notes) {
            if (!listed(h)) continue;
            const NoteCore& n = doc->entities.component<NoteCore>(h);
            if (!g) {
                g = groups.groupFor(int32_t(clip.id));
                from = n.start;
                to = n.start + n.length;
            }
            g->notes.push(h);
            from = std::min(from, n.start);
            to = std::max(to, n.start + n.length);
        }
        if (!g) continue;
        for (uint64_t h : clip.chords) {
            const int64_t tick = doc->entities.component<Chord>(h).start;
            if (tick >= from && tick < to) g->chords.push(h);
        }
    }
    sorted.free();
    EditResult r = kEditDone;
    if (groups.groups.count) r = transposeGroups(groups, semitones, mode, result);
    groups.free();
    return r;
}

EditResult Editor::transposeSong(int32_t semitones, uint32_t mode, TransposeResult* result) {
    if (result) *result = TransposeResult{};
    if (semitones == 0) return kEditDone;
    NoteGroups groups;
    groups.init(doc->allocator);
    groups.moveKeys = 1;
    for (const StoredClip& clip : doc->contents) {
        const Track* t = doc->trackById(clip.trackId);
        if (!t) continue;
        NoteGroup* g = groups.groupFor(int32_t(clip.id));
        if (t->kind != kTrackDrums) g->notes.pushMany(clip.notes.data, clip.notes.count);
        g->chords.pushMany(clip.chords.data, clip.chords.count);
    }
    const EditResult r = transposeGroups(groups, semitones, mode, result);
    groups.free();
    return r;
}

EditResult Editor::transposeNotesBy(const uint64_t* notes, const uint32_t* shifts, uint32_t count, uint32_t mode,
                                    TransposeResult* result) {
    TransposeResult counts{};
    if (result) *result = counts;
    if (!notes || !shifts) count = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t shift = int32_t(shifts[i]);
        if (shift == 0) continue;
        EntitySnapshot after;
        bool skip = false;
        if (shift > kMaxShift || shift < -kMaxShift) {
            if (!movedNote(*doc, notes[i], 0, &after, &skip) || !skip) return kEditRefused;
            continue;
        }
        if (!movedNote(*doc, notes[i], shift, &after, &skip)) return kEditRefused;
    }

    Array<uint32_t> clips;
    clips.init(doc->allocator);
    Array<uint64_t> moved;
    moved.init(doc->allocator);
    history.begin(tr<"Transpose">());
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t shift = int32_t(shifts[i]);
        if (shift == 0 || shift > kMaxShift || shift < -kMaxShift) continue;
        EntitySnapshot after;
        bool skip = false;
        // An earlier entry may have moved the same note already.
        if (!movedNote(*doc, notes[i], shift, &after, &skip) || skip) continue;
        history.recordEntity(doc, notes[i], &after);
        ++counts.notesMoved;
        moved.push(notes[i]);
        const uint32_t clip = uint32_t(after.noteClip.clip);
        if (std::find(clips.begin(), clips.end(), clip) == clips.end()) clips.push(clip);
    }
    Array<int64_t> starts;
    starts.init(doc->allocator);
    for (uint32_t clip : clips) {
        const Track* t = doc->trackOfClip(clip);
        if (!t || t->kind != kTrackStrings) continue;
        const Track track = *t;
        starts.clear();
        for (uint64_t h : moved) {
            if (!doc->entities.isAlive(h)) continue;
            EntitySnapshot s;
            doc->entities.get(h, &s);
            if (uint32_t(s.noteClip.clip) != clip || !s.has(CB::kStringFret)) continue;
            if (mode == kRefretAll || offNeck(s.stringFret.fret, track)) starts.push(s.noteCore.start);
        }
        refretChords(*this, clip, starts, &counts);
    }
    history.end();
    starts.free();
    moved.free();
    clips.free();
    if (result) *result = counts;
    return kEditDone;
}

EditResult Editor::refretMoved(const uint64_t* notes, uint32_t count, TransposeResult* result) {
    if (!notes || !count) return kEditDone;
    Array<uint8_t> strings;
    strings.init(doc->allocator);
    for (uint32_t i = 0; i < count; ++i) {
        const bool fretted = doc->entities.isAlive(notes[i]) && (doc->entities.mask(notes[i]) & CB::kStringFret);
        strings.push(fretted ? doc->entities.component<StringFret>(notes[i]).string : uint8_t(255));
    }
    EditResult r = refret(this, notes, count);
    if (r != kEditDone) {
        r = kEditDone;
        for (uint32_t from = 0; from < count;) {
            uint32_t to = from + 1;
            auto startOf = [this](uint64_t h) {
                return doc->entities.isAlive(h) ? doc->entities.component<NoteCore>(h).start : int64_t(-1);
            };
            while (to < count && startOf(notes[to]) == startOf(notes[from])) ++to;
            if (refret(this, notes + from, to - from) != kEditDone) {
                r = kEditRefused;
                for (uint32_t i = from; i < to; ++i) {
                    if (!doc->entities.isAlive(notes[i]) || !(doc->entities.mask(notes[i]) & CB::kStringFret))
                        continue;
                    const Track* t = doc->trackOfClip(uint32_t(doc->entities.component<NoteClip>(notes[i]).clip));
                    if (t && offNeck(doc->entities.component<StringFret>(notes[i]).fret, *t) && result)
                        ++result->unplayable;
                }
            }
            from = to;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (strings[i] == 255 || !doc->entities.isAlive(notes[i])) continue;
        if (doc->entities.component<StringFret>(notes[i]).string != strings[i] && result) ++result->stringsChanged;
    }
    strings.free();
    return r;
}

}  // namespace kv
