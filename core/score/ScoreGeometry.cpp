#include "core/score/ScoreGeometry.h"

namespace kv {

void ScoreGeometry::init(Allocator* allocator) {
    items.init(allocator);
    notes.init(allocator);
    spans.init(allocator);
    columns.init(allocator);
    barStartX.init(allocator);
    barEndX.init(allocator);
    barSystem.init(allocator);
    systems.init(allocator);
    staves.init(allocator);
    staffLines.init(allocator);
    text.init(allocator);
    pageCount = 0;
    pageWidth = 0;
    pageHeight = 0;
    totalWidth = 0;
    firstSystemHeight = 0;
    musicStartX = 0;
    staffCount = 0;
}

void ScoreGeometry::free() {
    items.free();
    notes.free();
    spans.free();
    columns.free();
    barStartX.free();
    barEndX.free();
    barSystem.free();
    systems.free();
    staves.free();
    staffLines.free();
    text.free();
}

}  // namespace kv
