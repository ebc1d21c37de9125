#include <algorithm>
#include <cstring>

#include "core/edit/History.h"
#include "core/model/Document.h"

// After a committed edit, the Read Music sheets count the bars whose notes it
// changed as checked: each note's bar in every pass of every placement of its
// clip.

namespace kv {

namespace {

// Passes of one placement looked at; a placement repeating a tiny clip over
// a huge span would otherwise hold up the commit.
constexpr int64_t kMaxPasses = 1 << 20;

bool moved(const EntitySnapshot& a, const EntitySnapshot& b) {
    if (a.noteCore.start != b.noteCore.start || a.noteCore.length != b.noteCore.length ||
        a.noteCore.pitch != b.noteCore.pitch)
        return true;
    if ((a.mask & ComponentBit::kNoteClip) != (b.mask & ComponentBit::kNoteClip) ||
        a.noteClip.clip != b.noteClip.clip)
        return true;
    const uint32_t sf = ComponentBit::kStringFret;
    return a.has(sf) && b.has(sf) &&
           (a.stringFret.string != b.stringFret.string || a.stringFret.fret != b.stringFret.fret);
}

// Placements by clip: (clip << 32 | table position), sorted.
struct PlacementsByClip {
    Array<uint64_t> keys;
    bool built = false;

    void build(const Document& d, Allocator* a) {
        keys.init(a);
        keys.grow(d.placements.count);
        for (uint32_t i = 0; i < d.placements.count; ++i) keys.push(uint64_t(d.placements.data[i].clip) << 32 | i);
        std::sort(keys.begin(), keys.end());
        built = true;
    }
};

void collectBars(const Document& d, PlacementsByClip* index, Allocator* a, const EntitySnapshot& s,
                 Array<int32_t>* bars) {
    if (!(s.mask & ComponentBit::kNoteClip)) return;
    if (!index->built) index->build(d, a);
    const uint32_t clip = uint32_t(s.noteClip.clip);
    const uint64_t* first = std::lower_bound(index->keys.begin(), index->keys.end(), uint64_t(clip) << 32);
    const StoredClip* stored = d.clipById(clip);
    for (const uint64_t* k = first; k != index->keys.end() && uint32_t(*k >> 32) == clip; ++k) {
        const Placement& p = d.placements.data[uint32_t(*k)];
        const int64_t length = d.placementLength(p);
        const int64_t step = stored && stored->length > 0 ? stored->length : length;
        if (length <= 0 || step <= 0) continue;
        int64_t passes = 0;
        for (int64_t r = 0; r < length && passes < kMaxPasses; r += step, ++passes) {
            const int64_t t = s.noteCore.start + r;
            if (t >= length) break;
            bars->push(int32_t(d.meters.barOf(p.start + t)));
        }
    }
}

}  // namespace

void History::markReadBars(Document* doc, const HistoryStep& step) {
    PlacementsByClip index;
    Array<int32_t> bars;
    bars.init(allocator);
    EntitySnapshot before, after;
    for (const HistoryChange& c : step.changes) {
        if (c.isRow) continue;
        std::memcpy(&before, c.before, sizeof before);
        std::memcpy(&after, c.after, sizeof after);
        const bool b = c.existedBefore && (before.mask & ComponentBit::kNoteCore);
        const bool a = c.existsAfter && (after.mask & ComponentBit::kNoteCore);
        if (!b && !a) continue;
        if (b && a && !moved(before, after)) continue;
        if (b) collectBars(*doc, &index, allocator, before, &bars);
        if (a) collectBars(*doc, &index, allocator, after, &bars);
    }
    // Marking a bar twice changes nothing more: mark each once.
    std::sort(bars.begin(), bars.end());
    for (uint32_t i = 0; i < bars.count; ++i) {
        if (i > 0 && bars.data[i] == bars.data[i - 1]) continue;
        const uint32_t bar = uint32_t(bars.data[i]);
        markBarEdited(&doc->sheets, bars.data[i], doc->meters.barStart(bar), doc->meters.barStart(bar + 1));
    }
    bars.free();
    if (index.built) index.keys.free();
}

}  // namespace kv
