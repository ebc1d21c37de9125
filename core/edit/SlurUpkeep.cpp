#include "core/edit/History.h"
#include "core/model/Document.h"

// A note that leaves its clip must not leave a slur pointing at it: the slur's
// end moves to the nearest note towards its other end, or the slur goes.

namespace kv {

namespace {

int64_t startOf(const Document& d, uint64_t note) {
    return static_cast<const NoteCore*>(d.entities.column<NoteCore>().slot(Handle::of(note).index))->start;
}

bool isNote(const Document& d, uint64_t h) {
    const uint32_t note = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
    return d.entities.isAlive(h) && (d.entities.mask(h) & note) == note;
}

// First position in the clip's sorted notes whose start is not below tick.
uint32_t firstAtOrAfter(const Document& d, const Array<uint64_t>& notes, int64_t tick) {
    uint32_t lo = 0, hi = notes.count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (startOf(d, notes.data[mid]) < tick)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The note that takes over the slur's end: towards higher ticks the smallest
// start in [t, u], else the largest start in [u, t]; the first in clip order
// among equal starts; 0 for none.
uint64_t replacementFor(const Document& d, const StoredClip& clip, uint64_t self, uint64_t other, int64_t t,
                        int64_t u, bool forward) {
    const Array<uint64_t>& notes = clip.notes;
    if (forward) {
        for (uint32_t i = firstAtOrAfter(d, notes, t); i < notes.count; ++i) {
            uint64_t h = notes.data[i];
            if (startOf(d, h) > u) break;
            if (h != self && h != other) return h;
        }
        return 0;
    }
    // Walk down from the last start at or before t; within the first start
    // found, take the first note in clip order.
    uint32_t end = firstAtOrAfter(d, notes, t + 1);
    for (uint32_t i = end; i-- > 0;) {
        uint64_t h = notes.data[i];
        int64_t s = startOf(d, h);
        if (s < u) break;
        if (h == self || h == other) continue;
        uint32_t first = firstAtOrAfter(d, notes, s);
        for (uint32_t k = first; k <= i; ++k) {
            uint64_t g = notes.data[k];
            if (g != self && g != other) return g;
        }
    }
    return 0;
}

}  // namespace

void History::repairSlurs(Document* doc, uint64_t id, const EntitySnapshot* next) {
    if (!doc->slurs.count || !isNote(*doc, id)) return;
    EntitySnapshot current;
    doc->entities.get(id, &current);
    const int32_t clip = current.noteClip.clip;
    const bool leaves = !next || !(next->mask & ComponentBit::kNoteClip) || next->noteClip.clip != clip;
    if (!leaves) return;

    const int64_t t = current.noteCore.start;
    // From the last slur to the first; a repair removes or rewrites only the
    // slur it visits, so the rows below keep their places.
    for (uint32_t i = doc->slurs.count; i-- > 0;) {
        if (i >= doc->slurs.count) continue;
        Slur s = doc->slurs.data[i];
        if (s.from != id && s.to != id) continue;
        const bool isFirst = s.from == id;
        const uint64_t other = isFirst ? s.to : s.from;
        const StoredClip* stored = doc->clipById(s.clip);
        if (!stored || !isNote(*doc, other)) {
            setRow(doc, kRecordSlur, int32_t(s.id), nullptr);
            continue;
        }
        const int64_t u = startOf(*doc, other);
        const bool forward = t < u || (t == u && isFirst);
        const uint64_t r = replacementFor(*doc, *stored, id, other, t, u, forward);
        if (!r || startOf(*doc, r) == u) {
            setRow(doc, kRecordSlur, int32_t(s.id), nullptr);
            continue;
        }
        (isFirst ? s.from : s.to) = r;
        setRow(doc, kRecordSlur, int32_t(s.id), &s);
    }
}

}  // namespace kv
