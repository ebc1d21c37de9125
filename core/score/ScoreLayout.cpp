#include "core/score/ScoreLayout.h"

namespace kv {

void ScoreLayout::init(Allocator* allocator) {
    staves.init(allocator);
    chordDiagrams.init(allocator);
    directions.init(allocator);
    text.init(allocator);
    graceNotes.init(allocator);
    hairpins.init(allocator);
    pedals.init(allocator);
    connections.init(allocator);
    barNumbers.init(allocator);
    barFlags.init(allocator);
    swingBars.init(allocator);
    barCounts.init(allocator);
    endings.init(allocator);
    barCount = 0;
    folded = 0;
    jump = 0;
    pickup = 0;
}

void ScoreLayout::free() {
    for (LayoutStaff& staff : staves) {
        staff.measures.free();
        staff.events.free();
        staff.notes.free();
    }
    staves.free();
    chordDiagrams.free();
    directions.free();
    text.free();
    graceNotes.free();
    hairpins.free();
    pedals.free();
    connections.free();
    barNumbers.free();
    barFlags.free();
    swingBars.free();
    barCounts.free();
    endings.free();
}

}  // namespace kv
