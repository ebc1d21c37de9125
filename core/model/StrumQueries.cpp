#include <initializer_list>
#include <utility>

#include "core/model/Document.h"

// How strummed, rasgueado and slurred notes sound. A clip's notes are sorted
// by start, so a chord is one run of the list and a slur's notes another.

namespace kv {

namespace {

constexpr int64_t kMaxReleaseGap = 120;
constexpr uint8_t kSlurPhrasing = 1;

// Where the strings are struck from: -string for fretted notes (the lowest
// string first in a down strum), else the pitch.
int32_t strikeKey(const EntityStore& e, uint64_t id) {
    if (e.mask(id) & ComponentBit::kStringFret) return -int32_t(e.component<StringFret>(id).string);
    return e.component<NoteCore>(id).pitch;
}

const Ornament* ornamentOf(const EntityStore& e, uint64_t id) {
    return (e.mask(id) & ComponentBit::kOrnament) ? &e.component<Ornament>(id) : nullptr;
}

// 0 none, 1 downward (down, arpeggio down), 2 upward (up, arpeggio up).
uint32_t strumClass(const Ornament* o) {
    if (!o || o->strum < 1 || o->strum > 4) return 0;
    return o->strum == 1 || o->strum == 3 ? 1 : 2;
}

// The run [first, end) of notes sharing note i's start.
void chordRun(const Document& d, const StoredClip& c, uint32_t i, uint32_t* first, uint32_t* end) {
    int64_t start = d.entities.component<NoteCore>(c.notes[i]).start;
    uint32_t a = i, b = i + 1;
    while (a > 0 && d.entities.component<NoteCore>(c.notes[a - 1]).start == start) --a;
    while (b < c.notes.count && d.entities.component<NoteCore>(c.notes[b]).start == start) ++b;
    *first = a;
    *end = b;
}

// Note i of the clip with its NoteCore, or null.
const StoredClip* noteOfClip(const Document& d, uint32_t clip, uint32_t i) {
    const StoredClip* c = d.clipById(clip);
    if (!c || i >= c->notes.count || !(d.entities.mask(c->notes[i]) & ComponentBit::kNoteCore)) return nullptr;
    return c;
}

// Rank of note i among the run's notes that `joins`: keys before it in the
// order of striking (ascending, or descending when `upward`), equal keys by
// list position.
template <class Joins>
void rankInRun(const Document& d, const StoredClip& c, uint32_t i, bool upward, const Joins& joins,
               StrumRank* out) {
    uint32_t first, end;
    chordRun(d, c, i, &first, &end);
    int32_t key = strikeKey(d.entities, c.notes[i]);
    *out = StrumRank{0, 0, key, key};
    for (uint32_t j = first; j < end; ++j) {
        uint64_t id = c.notes[j];
        if (!joins(id)) continue;
        int32_t k = strikeKey(d.entities, id);
        ++out->count;
        if (k < out->lowest) out->lowest = k;
        if (k > out->highest) out->highest = k;
        bool before = upward ? k > key : k < key;
        if (before || (k == key && j < i)) ++out->rank;
    }
}

}  // namespace

bool Document::strumRank(uint32_t clip, uint32_t index, StrumRank* out) const {
    const StoredClip* c = noteOfClip(*this, clip, index);
    if (!c) return false;
    uint32_t cls = strumClass(ornamentOf(entities, c->notes[index]));
    if (!cls) return false;
    auto joins = [this, cls](uint64_t id) { return strumClass(ornamentOf(entities, id)) == cls; };
    rankInRun(*this, *c, index, cls == 2, joins, out);
    return true;
}

int64_t Document::strumOffset(uint32_t clip, uint32_t index) const {
    StrumRank r;
    if (!strumRank(clip, index, &r) || r.count < 2) return 0;
    int64_t span = ornamentOf(entities, clipById(clip)->notes[index])->strumSpan;
    return span * int64_t(r.rank) / int64_t(r.count - 1);
}

bool Document::rasgueadoRank(uint32_t clip, uint32_t index, uint32_t* rank, uint32_t* count) const {
    const StoredClip* c = noteOfClip(*this, clip, index);
    if (!c) return false;
    const Ornament* o = ornamentOf(entities, c->notes[index]);
    if (!o || !o->rasgueado) return false;
    auto joins = [this](uint64_t id) {
        const Ornament* other = ornamentOf(entities, id);
        return other && other->rasgueado != 0;
    };
    StrumRank r;
    rankInRun(*this, *c, index, false, joins, &r);
    *rank = r.rank;
    *count = r.count;
    return true;
}

bool Document::slurEnds(const Slur& slur, uint64_t* first, uint64_t* last, int64_t* firstStart,
                        int64_t* lastStart) const {
    constexpr uint32_t kNeeds = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
    for (uint64_t id : {slur.from, slur.to})
        if (!entities.isAlive(id) || (entities.mask(id) & kNeeds) != kNeeds ||
            uint32_t(entities.component<NoteClip>(id).clip) != slur.clip)
            return false;
    uint64_t a = slur.from, b = slur.to;
    int64_t sa = entities.component<NoteCore>(a).start, sb = entities.component<NoteCore>(b).start;
    if (sa == sb) return false;
    if (sb < sa) {
        std::swap(a, b);
        std::swap(sa, sb);
    }
    if (first) *first = a;
    if (last) *last = b;
    if (firstStart) *firstStart = sa;
    if (lastStart) *lastStart = sb;
    return true;
}

bool Document::slurLegato(uint32_t clip, Array<SlurLegato>* out) const {
    out->clear();
    const StoredClip* c = clipById(clip);
    if (!c) return false;
    const Track* t = trackById(c->trackId);
    if (t && (t->kind == kTrackDrums || t->kind == kTrackAudio)) return false;
    bool strings = t && t->kind == kTrackStrings;
    bool any = false;
    int16_t lastFret[256];
    for (const Slur& slur : slurs) {
        int64_t s, e;
        if (slur.clip != clip || !slurEnds(slur, nullptr, nullptr, &s, &e)) continue;
        if (!any) {
            out->pushZeroed(c->notes.count);
            any = true;
        }
        bool phrasing = slur.kind == kSlurPhrasing;
        for (int16_t& f : lastFret) f = INT16_MIN;  // no earlier note of this slur on the string
        uint32_t i = noteIndexFrom(*c, s);
        while (i < c->notes.count) {
            int64_t d = entities.component<NoteCore>(c->notes[i]).start;
            if (d > e) break;
            // The chord at d is the run [i, next); the note after it starts later.
            uint32_t next = i + 1;
            while (next < c->notes.count && entities.component<NoteCore>(c->notes[next]).start == d) ++next;
            int64_t nextStart = next < c->notes.count ? entities.component<NoteCore>(c->notes[next]).start : 0;
            for (; i < next; ++i) {
                uint64_t id = c->notes[i];
                SlurLegato& l = (*out)[i];
                if (d == e) l.flags |= kLegatoLast;
                bool fretted = (entities.mask(id) & ComponentBit::kStringFret) != 0;
                const StringFret* sf = fretted ? &entities.component<StringFret>(id) : nullptr;
                if (!phrasing) {
                    if (d < e && next < c->notes.count && nextStart <= e) {
                        if (!(l.flags & kLegatoToNext) || nextStart < l.nextStart) l.nextStart = nextStart;
                        l.flags |= kLegatoToNext;
                    }
                    if (d != s) {
                        l.flags |= kLegatoInside;
                        if (strings && sf && lastFret[sf->string] != INT16_MIN && lastFret[sf->string] != sf->fret)
                            l.direction = lastFret[sf->string] < sf->fret ? 1 : 2;
                    }
                }
                if (sf) lastFret[sf->string] = sf->fret;
            }
        }
    }
    if (!any) return false;
    for (SlurLegato& l : *out)
        if (l.flags & kLegatoToNext) l.flags &= ~kLegatoLast;
    return true;
}

int64_t Document::slurReleaseGap(int64_t length) {
    int64_t gap = length / 8 < kMaxReleaseGap ? length / 8 : kMaxReleaseGap;
    return gap < length ? gap : 0;
}

}  // namespace kv
