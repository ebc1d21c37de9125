#include "core/edit/Editor.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// Slurs over notes of one clip: adding them over a selection, finding the
// ones a selection touches, flipping, restyling and removing them.

namespace kv {

namespace {

using AB = ArticulationBit;

constexpr uint32_t kLegatoBits = AB::kHammerOn | AB::kPullOff;
constexpr uint8_t kPhrasing = 1;
constexpr uint8_t kAbove = 1;
constexpr uint8_t kBelow = 2;

const char* slurStepName(uint32_t kind) { return kind == kPhrasing ? tr<"Phrasing Slur">() : tr<"Slur">(); }

bool isLiveNote(const Document& d, uint64_t h) {
    constexpr uint32_t kNote = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
    return d.entities.isAlive(h) && (d.entities.mask(h) & kNote) == kNote;
}

int64_t startOf(const Document& d, uint64_t h) { return d.entities.component<NoteCore>(h).start; }
uint32_t clipOf(const Document& d, uint64_t h) { return uint32_t(d.entities.component<NoteClip>(h).clip); }

bool hasLegato(const Document& d, uint64_t h) {
    return h && isLiveNote(d, h) && (d.entities.mask(h) & ComponentBit::kArticulations) &&
           (d.entities.component<Articulations>(h).bits & kLegatoBits);
}

// Where slur spans meet: the same span, or crossing (they overlap and
// neither holds the other). Spans that only share an end note do not cross.
bool sameOrCrossing(int64_t s0, int64_t e0, int64_t s1, int64_t e1) {
    if (s0 == s1 && e0 == e1) return true;
    const bool overlap = s1 < e0 && s0 < e1;
    const bool nested = (s0 <= s1 && e1 <= e0) || (s1 <= s0 && e0 <= e1);
    return overlap && !nested;
}

// Sets one byte (kind or placement, 0..2) on every slur the notes touch, in the step "Slur".
EditResult setTouchingSlurs(Editor& e, const uint64_t* notes, uint32_t count, uint8_t Slur::*field, uint32_t value) {
    if (value > 2) return kEditBadArgument;
    uint32_t ids[kMaxTouchingSlurs];
    const uint32_t n = slursTouchingNotes(*e.doc, notes, count, ids, kMaxTouchingSlurs);
    if (n == 0) return kEditBadArgument;
    e.history.begin(tr<"Slur">());
    for (uint32_t i = 0; i < n; ++i) {
        Slur s = *e.doc->slurById(ids[i]);
        s.*field = uint8_t(value);
        e.history.setRow(e.doc, kRecordSlur, int32_t(s.id), &s);
    }
    e.history.end();
    return kEditDone;
}

}  // namespace

uint32_t slursTouchingNotes(const Document& doc, const uint64_t* notes, uint32_t count, uint32_t* out,
                            uint32_t capacity) {
    uint32_t written = 0;
    if (!notes) count = 0;
    if (!out) capacity = 0;
    for (const Slur& slur : doc.slurs) {
        if (written >= capacity) break;
        int64_t s = 0, e = 0;
        if (!doc.slurEnds(slur, nullptr, nullptr, &s, &e)) continue;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t h = notes[i];
            bool touches = h == slur.from || h == slur.to;
            if (!touches && isLiveNote(doc, h) && clipOf(doc, h) == slur.clip) {
                const int64_t start = startOf(doc, h);
                touches = s <= start && start <= e;
            }
            if (touches) {
                out[written++] = slur.id;
                break;
            }
        }
    }
    return written;
}

void Editor::putSlur(const Slur& slur) {
    int64_t s0 = 0, e0 = 0;
    if (doc->slurEnds(slur, nullptr, nullptr, &s0, &e0)) {
        // From the last row down, so a deletion leaves the rows still to visit in place.
        for (uint32_t i = doc->slurs.count; i-- > 0;) {
            const Slur o = doc->slurs[i];
            if (o.id == slur.id || o.clip != slur.clip || o.kind != slur.kind) continue;
            int64_t s1 = 0, e1 = 0;
            if (!doc->slurEnds(o, nullptr, nullptr, &s1, &e1)) continue;
            if (sameOrCrossing(s0, e0, s1, e1)) history.setRow(doc, kRecordSlur, int32_t(o.id), nullptr);
        }
    }
    history.setRow(doc, kRecordSlur, int32_t(slur.id), &slur);
}

EditResult Editor::addSlur(uint64_t a, uint64_t b, uint32_t kind, uint32_t placement, uint32_t* out) {
    if (out) *out = 0;
    if (!isLiveNote(*doc, a) || !isLiveNote(*doc, b)) return kEditNoSuchThing;
    const int64_t sa = startOf(*doc, a), sb = startOf(*doc, b);
    if (clipOf(*doc, a) != clipOf(*doc, b) || kind > 2 || placement > 2 || sa == sb) return kEditBadArgument;

    Slur slur{};
    slur.id = doc->takeNextId();
    slur.clip = clipOf(*doc, a);
    slur.from = sa < sb ? a : b;
    slur.to = sa < sb ? b : a;
    slur.kind = uint8_t(kind);
    slur.placement = uint8_t(placement);
    if (!doc->isSlurValid(slur)) return kEditBadArgument;

    history.begin(slurStepName(kind));
    putSlur(slur);
    if (out) *out = slur.id;
    history.end();
    return kEditDone;
}

EditResult Editor::slurNotes(const uint64_t* notes, uint32_t count, uint32_t kind, uint32_t* outFirst) {
    if (outFirst) *outFirst = 0;
    if (kind > 2) return kEditBadArgument;

    // The earliest and latest note of each clip, clips in the order they first appear.
    struct Group {
        uint32_t clip;
        uint64_t first, last;
        int64_t firstStart, lastStart;
    };
    Array<Group> groups;
    groups.init(doc->allocator);
    for (uint32_t i = 0; notes && i < count; ++i) {
        const uint64_t h = notes[i];
        if (!isLiveNote(*doc, h)) continue;
        const uint32_t clip = clipOf(*doc, h);
        const int64_t start = startOf(*doc, h);
        Group* g = nullptr;
        for (Group& each : groups)
            if (each.clip == clip) g = &each;
        if (!g) {
            groups.push(Group{clip, h, h, start, start});
            continue;
        }
        if (start < g->firstStart) {
            g->first = h;
            g->firstStart = start;
        }
        if (start > g->lastStart) {
            g->last = h;
            g->lastStart = start;
        }
    }

    bool made = false;
    history.begin(slurStepName(kind));
    for (const Group& g : groups) {
        // A slur needs two onsets; notes of one chord alone get none.
        if (g.firstStart == g.lastStart) continue;
        Slur slur{};
        slur.id = doc->takeNextId();
        slur.clip = g.clip;
        slur.from = g.first;
        slur.to = g.last;
        slur.kind = uint8_t(kind);
        if (!doc->isSlurValid(slur)) continue;
        putSlur(slur);
        if (!made && outFirst) *outFirst = slur.id;
        made = true;
    }
    history.end();
    groups.free();
    return made ? kEditDone : kEditBadArgument;
}

EditResult Editor::flipSlurs(const uint64_t* notes, uint32_t count, SlurAboveTest above, void* user) {
    uint32_t ids[kMaxTouchingSlurs];
    const uint32_t n = slursTouchingNotes(*doc, notes, count, ids, kMaxTouchingSlurs);
    if (n == 0) return kEditBadArgument;
    history.begin(tr<"Flip Slur">());
    for (uint32_t i = 0; i < n; ++i) {
        const Slur* stored = doc->slurById(ids[i]);
        if (!stored) continue;
        Slur s = *stored;
        if (s.placement == kAbove)
            s.placement = kBelow;
        else if (s.placement == kBelow)
            s.placement = kAbove;
        else
            s.placement = above && above(user, s.id) ? kBelow : kAbove;
        history.setRow(doc, kRecordSlur, int32_t(s.id), &s);
    }
    history.end();
    return kEditDone;
}

EditResult Editor::setSlurKind(const uint64_t* notes, uint32_t count, uint32_t kind) {
    return setTouchingSlurs(*this, notes, count, &Slur::kind, kind);
}

EditResult Editor::setSlurPlacement(const uint64_t* notes, uint32_t count, uint32_t placement) {
    return setTouchingSlurs(*this, notes, count, &Slur::placement, placement);
}

uint32_t Editor::resetSlurPlacements() {
    const bool opened = history.depth == 0;
    if (opened) history.begin(tr<"Lay Out Fresh">());
    uint32_t reset = 0;
    // Replacing a row keeps its place, so the walk by index sees every row once.
    for (uint32_t i = 0; i < doc->slurs.count; ++i) {
        Slur s = doc->slurs[i];
        if (s.placement == 0) continue;
        s.placement = 0;
        history.setRow(doc, kRecordSlur, int32_t(s.id), &s);
        ++reset;
    }
    if (opened) history.end();
    return reset;
}

EditResult Editor::removeSlurs(const uint64_t* notes, uint32_t count) {
    if (!notes) count = 0;
    uint32_t ids[kMaxTouchingSlurs];
    const uint32_t n = slursTouchingNotes(*doc, notes, count, ids, kMaxTouchingSlurs);
    if (n == 0) {
        bool legato = false;
        for (uint32_t i = 0; i < count && !legato; ++i) {
            uint64_t prev = 0;
            doc->prevNoteOnString(&prev, notes[i]);
            legato = hasLegato(*doc, notes[i]) || hasLegato(*doc, prev);
        }
        if (!legato) return kEditBadArgument;
    }

    history.begin(tr<"Remove Slur">());
    for (uint32_t i = 0; i < n; ++i) history.setRow(doc, kRecordSlur, int32_t(ids[i]), nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t prev = 0;
        doc->prevNoteOnString(&prev, notes[i]);
        for (uint64_t h : {notes[i], prev}) {
            if (!hasLegato(*doc, h)) continue;
            EntitySnapshot s;
            readNote(h, &s);
            s.articulations.bits &= ~kLegatoBits;
            if (s.articulations.bits == 0) removeComponent(&s, ComponentBit::kArticulations);
            writeNote(h, s);  // a note the Document refuses keeps its marks
        }
    }
    history.end();
    return kEditDone;
}

}  // namespace kv
