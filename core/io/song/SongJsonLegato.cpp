#include <algorithm>

#include "core/io/song/SongJsonNames.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"

// Two passes over the notes once the placements are read: a legato-slide mark
// (which only travels in files) becomes a slide between two notes, and the
// hammer-on and pull-off marks of version 1 files, which stood on the note
// reached, move to the note the legato starts from.

namespace kv {

namespace {

using AB = ArticulationBit;
constexpr uint32_t kFretted = ComponentBit::kNoteCore | ComponentBit::kStringFret;
constexpr uint32_t kLegatoMarks = AB::kHammerOn | AB::kPullOff;

bool fretted(const EntitySnapshot& s) { return s.has(kFretted); }

uint32_t flagsOf(const EntitySnapshot& s) { return s.has(ComponentBit::kArticulations) ? s.articulations.bits : 0; }

// Stores the flags, dropping the component when nothing is left in it.
void setFlags(Document& d, uint64_t h, EntitySnapshot& s, uint32_t bits) {
    s.articulations.bits = bits;
    if (bits)
        s.mask |= ComponentBit::kArticulations;
    else
        s.mask &= ~ComponentBit::kArticulations;
    d.putEntity(h, &s, nullptr);
}

int64_t placementLength(const Document& d, const Placement& p) {
    if (p.span > 0) return p.span;
    const StoredClip* c = d.clipById(p.clip);
    return c ? c->length : 0;
}

// The placements in two orders: by clip (to find those that show a clip)
// and by (voice, start) (to find the one before a placement on its voice);
// table order breaks ties in both.
struct PlacementOrder {
    const Document* d;
    Array<uint32_t> byClip;
    Array<uint32_t> byVoice;

    void init(const Document& doc) {
        d = &doc;
        byClip.init(doc.allocator);
        byVoice.init(doc.allocator);
        for (uint32_t i = 0; i < doc.placements.count; ++i) {
            byClip.push(i);
            byVoice.push(i);
        }
        const Placement* p = doc.placements.data;
        std::sort(byClip.begin(), byClip.end(),
                  [p](uint32_t a, uint32_t b) { return p[a].clip != p[b].clip ? p[a].clip < p[b].clip : a < b; });
        std::sort(byVoice.begin(), byVoice.end(), [p](uint32_t a, uint32_t b) {
            if (p[a].voice != p[b].voice) return p[a].voice < p[b].voice;
            return p[a].start != p[b].start ? p[a].start < p[b].start : a < b;
        });
    }
    void free() {
        byClip.free();
        byVoice.free();
    }

    // The placement on q's voice with the largest start below q's (the first
    // in table order of equal ones), or null.
    const Placement* before(const Placement& q) const {
        const Placement* p = d->placements.data;
        const uint32_t* at = std::lower_bound(byVoice.begin(), byVoice.end(), q, [p](uint32_t i, const Placement& key) {
            return p[i].voice != key.voice ? p[i].voice < key.voice : p[i].start < key.start;
        });
        if (at == byVoice.begin() || p[at[-1]].voice != q.voice) return nullptr;
        --at;
        while (at != byVoice.begin() && p[at[-1]].voice == q.voice && p[at[-1]].start == p[*at].start) --at;
        return &p[*at];
    }
};

struct ListedMarks {
    uint64_t note;
    uint64_t before;  // the latest earlier note on its string in its clip, or 0
    uint32_t bits;
    uint32_t clipIndex;
    uint32_t string;
    uint32_t zero;
};

// The notes of the listed marks' search, gathered in one walk over the
// clips: for each clip and string the last note on it.
struct StringEnds {
    Array<uint64_t> last;  // 16 a clip, in table order

    uint64_t of(uint32_t clipIndex, uint32_t string) const { return last[clipIndex * 16 + string]; }
};

// The note a legato reaching a listed note comes from, or 0: the note before
// it on its string; else, for each placement of its clip, the clip's own
// last note on the string when the placement repeats the clip, or the last
// note on the string of the clip placed before it on the voice.
uint64_t legatoSource(const Document& d, const PlacementOrder& order, const StringEnds& ends, const ListedMarks& m) {
    if (m.before) return m.before;
    const StoredClip& clip = d.contents[m.clipIndex];
    const Placement* p = d.placements.data;
    const uint32_t* first = std::lower_bound(order.byClip.begin(), order.byClip.end(), clip.id,
                                             [p](uint32_t i, uint32_t id) { return p[i].clip < id; });
    for (const uint32_t* at = first; at != order.byClip.end() && p[*at].clip == clip.id; ++at) {
        if (placementLength(d, p[*at]) > clip.length) {
            uint64_t last = ends.of(m.clipIndex, m.string);
            if (last && last != m.note) return last;
        }
        if (const Placement* before = order.before(p[*at])) {
            uint32_t count;
            int32_t index = d.find(kRecordClipContent, before->clip, &count);
            if (index >= 0)
                if (uint64_t last = ends.of(uint32_t(index), m.string)) return last;
        }
    }
    return 0;
}

}  // namespace

void resolveLegatoSlides(SongJsonReader& r) {
    Document& d = *r.doc;
    EntitySnapshot s, prev;
    for (uint32_t ci = 0; ci < d.contents.count; ++ci) {
        uint64_t last[16] = {};
        int64_t lastStart[16] = {};
        for (uint32_t i = 0; i < d.contents[ci].notes.count; ++i) {
            uint64_t h = d.contents[ci].notes[i];
            if (!d.entities.isAlive(h)) continue;
            d.entities.get(h, &s);
            if (!fretted(s) || s.stringFret.string > 15) continue;
            uint32_t string = s.stringFret.string;
            uint32_t bits = flagsOf(s);
            if (bits & kLegatoSlideBit) {
                bits &= ~kLegatoSlideBit;
                if (last[string] && lastStart[string] < s.noteCore.start) {
                    d.entities.get(last[string], &prev);
                    uint32_t before = flagsOf(prev) & ~(AB::kSlideOut | AB::kSlideToNext | AB::kSlideOutUp);
                    setFlags(d, last[string], prev, before | AB::kSlideToNext);
                } else {
                    bits |= AB::kSlideIn;
                }
                setFlags(d, h, s, bits);
            }
            last[string] = h;
            lastStart[string] = s.noteCore.start;
        }
    }
}

void moveLegatoMarks(SongJsonReader& r) {
    Document& d = *r.doc;
    Array<ListedMarks> listed;
    listed.init(d.allocator);
    StringEnds ends;
    ends.last.init(d.allocator);
    ends.last.pushZeroed(d.contents.count * 16);
    EntitySnapshot s;
    for (uint32_t ci = 0; ci < d.contents.count; ++ci) {
        // Per string: the last note met, its start, and the last note that
        // starts before it.
        uint64_t latest[16] = {}, before[16] = {};
        int64_t latestStart[16] = {};
        for (uint32_t i = 0; i < d.contents[ci].notes.count; ++i) {
            uint64_t h = d.contents[ci].notes[i];
            if (!d.entities.isAlive(h)) continue;
            d.entities.get(h, &s);
            if (!fretted(s) || s.stringFret.string > 15) continue;
            uint32_t string = s.stringFret.string;
            if (latest[string] && latestStart[string] < s.noteCore.start) before[string] = latest[string];
            latest[string] = h;
            latestStart[string] = s.noteCore.start;
            uint32_t bits = flagsOf(s);
            if (!(bits & kLegatoMarks)) continue;
            listed.push({h, before[string], bits & kLegatoMarks, ci, string, 0});
            setFlags(d, h, s, bits & ~kLegatoMarks);
        }
        for (uint32_t string = 0; string < 16; ++string) ends.last[ci * 16 + string] = latest[string];
    }
    PlacementOrder order;
    order.init(d);
    for (const ListedMarks& m : listed) {
        uint64_t from = legatoSource(d, order, ends, m);
        if (!from) continue;
        d.entities.get(from, &s);
        setFlags(d, from, s, (flagsOf(s) & ~kLegatoMarks) | m.bits);
    }
    order.free();
    ends.last.free();
    listed.free();
}

}  // namespace kv
