#include "core/model/Components.h"

namespace kv {

namespace {

uint32_t notesOf(const Graces& g) { return g.count < 8 ? g.count : 8; }

}  // namespace

uint32_t Graces::extent() const {
    uint32_t reach = 0;
    for (uint32_t i = 0; i < notesOf(*this); ++i) {
        const GraceNote& g = notes[i];
        // Graces before the beat (negative offsets) take nothing from the note's own time.
        if (g.offset < 0) continue;
        uint32_t end = uint32_t(g.offset) + g.length;
        if (end > reach) reach = end;
    }
    return reach;
}

bool Graces::equals(const Graces& a, const Graces& b) {
    if (a.count != b.count) return false;
    for (uint32_t i = 0; i < notesOf(a); ++i) {
        const GraceNote& x = a.notes[i];
        const GraceNote& y = b.notes[i];
        if (x.offset != y.offset || x.length != y.length || x.string != y.string || x.fret != y.fret ||
            x.velocity != y.velocity || x.flags != y.flags)
            return false;
    }
    return true;
}

}  // namespace kv
