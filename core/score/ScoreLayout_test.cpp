#include <gtest/gtest.h>

#include "core/score/ScoreGeometry.h"
#include "core/score/ScoreLayout.h"
#include "core/score/ScoreTesting.h"

namespace kv {
namespace {

TEST(ScoreLayout, FreeOfAFreshLayoutCallsNothing) {
    CountingAllocator counting;
    ScoreLayout layout;
    layout.init(&counting.record);
    layout.free();
    EXPECT_EQ(counting.allocs + counting.frees, 0);
    EXPECT_EQ(layout.staves.count, 0u);
}

TEST(ScoreLayout, NullAllocatorMeansTheDefault) {
    ScoreLayout layout;
    layout.init(nullptr);
    EXPECT_EQ(layout.staves.allocator, defaultAllocator());
    EXPECT_EQ(layout.endings.allocator, defaultAllocator());
    layout.free();
}

TEST(ScoreLayout, FreeGivesBackEveryArrayAndTheStavesOwn) {
    CountingAllocator counting;
    ScoreLayout layout;
    layout.init(&counting.record);
    for (int s = 0; s < 2; ++s) {
        LayoutStaff* staff = layout.staves.pushZeroed(1);
        staff->measures.init(&counting.record);
        staff->events.init(&counting.record);
        staff->notes.init(&counting.record);
        staff->measures.pushZeroed(3);
        staff->events.pushZeroed(9);
        staff->notes.pushZeroed(20);
    }
    layout.chordDiagrams.pushZeroed(1);
    layout.directions.pushZeroed(1);
    layout.text.pushZeroed(40);
    layout.graceNotes.pushZeroed(1);
    layout.hairpins.pushZeroed(1);
    layout.pedals.pushZeroed(1);
    layout.connections.pushZeroed(1);
    layout.barNumbers.pushZeroed(4);
    layout.barFlags.pushZeroed(4);
    layout.swingBars.pushZeroed(4);
    layout.barCounts.pushZeroed(4);
    layout.endings.pushZeroed(1);
    layout.barCount = 4;
    EXPECT_EQ(counting.live.size(), 13u + 6u);
    layout.free();
    EXPECT_TRUE(counting.live.empty());
    EXPECT_EQ(layout.staves.count, 0u);
    EXPECT_EQ(layout.text.capacity, 0u);
    EXPECT_EQ(layout.endings.data, nullptr);
    // Laid out again on the same record.
    layout.barNumbers.push(1);
    layout.free();
}

TEST(ScoreGeometry, InitAndFree) {
    CountingAllocator counting;
    ScoreGeometry geometry;
    geometry.init(&counting.record);
    EXPECT_EQ(geometry.pageCount, 0u);
    EXPECT_EQ(geometry.staffCount, 0u);
    geometry.free();
    EXPECT_EQ(counting.allocs + counting.frees, 0);

    geometry.items.pushZeroed(3);
    geometry.notes.pushZeroed(1);
    geometry.spans.pushZeroed(1);
    geometry.columns.pushZeroed(1);
    geometry.barStartX.pushZeroed(2);
    geometry.barEndX.pushZeroed(1);
    geometry.barSystem.pushZeroed(1);
    geometry.systems.pushZeroed(1);
    geometry.staves.pushZeroed(1);
    geometry.staffLines.pushZeroed(1);
    geometry.text.pushZeroed(5);
    geometry.pageCount = 2;
    geometry.totalWidth = 80;
    EXPECT_EQ(counting.live.size(), 11u);
    geometry.free();
    EXPECT_TRUE(counting.live.empty());
    EXPECT_EQ(geometry.items.count, 0u);
    // The scalars stay as they were.
    EXPECT_EQ(geometry.pageCount, 2u);
    EXPECT_EQ(geometry.totalWidth, 80.0f);
}

}  // namespace
}  // namespace kv
