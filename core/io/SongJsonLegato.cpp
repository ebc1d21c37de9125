#include "core/io/SongJsonNames.h"
#include "core/io/SongJsonSections.h"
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

// The last note of a clip on a string, in the clip's order, that starts
// before `before` (any start when before is INT64_MAX) and is not `other`.
uint64_t lastOnString(const Document& d, uint32_t clipId, uint32_t string, int64_t before, uint64_t other) {
    const StoredClip* c = d.clipById(clipId);
    if (!c) return 0;
    uint64_t found = 0;
    EntitySnapshot s;
    for (uint64_t h : c->notes) {
        if (h == other || !d.entities.isAlive(h)) continue;
        d.entities.get(h, &s);
        if (fretted(s) && s.stringFret.string == string && s.noteCore.start < before) found = h;
    }
    return found;
}

int64_t placementLength(const Document& d, const Placement& p) {
    if (p.span > 0) return p.span;
    const StoredClip* c = d.clipById(p.clip);
    return c ? c->length : 0;
}

// The note a legato reaching `h` comes from, or 0.
uint64_t legatoSource(const Document& d, uint64_t h) {
    EntitySnapshot s;
    d.entities.get(h, &s);
    uint32_t clipId = uint32_t(s.noteClip.clip);
    uint32_t string = s.stringFret.string;
    if (uint64_t prev = lastOnString(d, clipId, string, s.noteCore.start, h)) return prev;
    const StoredClip* clip = d.clipById(clipId);
    for (const Placement& p : d.placements) {
        if (p.clip != clipId) continue;
        if (placementLength(d, p) > clip->length)
            if (uint64_t again = lastOnString(d, clipId, string, INT64_MAX, h)) return again;
        const Placement* before = nullptr;
        for (const Placement& q : d.placements)
            if (q.voice == p.voice && q.start < p.start && (!before || q.start > before->start)) before = &q;
        if (before)
            if (uint64_t last = lastOnString(d, before->clip, string, INT64_MAX, 0)) return last;
    }
    return 0;
}

struct ListedMarks {
    uint64_t note;
    uint32_t bits;
    uint32_t zero;
};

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
    EntitySnapshot s;
    for (uint32_t ci = 0; ci < d.contents.count; ++ci) {
        for (uint32_t i = 0; i < d.contents[ci].notes.count; ++i) {
            uint64_t h = d.contents[ci].notes[i];
            if (!d.entities.isAlive(h)) continue;
            d.entities.get(h, &s);
            uint32_t bits = flagsOf(s);
            if (!fretted(s) || !(bits & kLegatoMarks)) continue;
            listed.push({h, bits & kLegatoMarks, 0});
            setFlags(d, h, s, bits & ~kLegatoMarks);
        }
    }
    for (const ListedMarks& m : listed) {
        uint64_t from = legatoSource(d, m.note);
        if (!from) continue;
        d.entities.get(from, &s);
        setFlags(d, from, s, (flagsOf(s) & ~kLegatoMarks) | m.bits);
    }
    listed.free();
}

}  // namespace kv
