#include "core/analysis/StringLayout.h"

#include <gtest/gtest.h>

#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

TEST(StringLayout, FromTheTrackRows) {
    TestDocument doc;
    Track guitar;
    doc->makeStringTrack(&guitar, "Guitar", 0);
    guitar.capo = 2;
    guitar.maxFret = 20;
    putRow(&doc.d, kRecordTrack, guitar);
    Track drums;
    doc->makeDrumTrack(&drums, "Drums", 0);
    drums.laneElement[3] = drums.laneElement[1];  // two lanes play one element
    putRow(&doc.d, kRecordTrack, drums);

    StringLayout l;
    doc->stringLayout(0, &l);
    EXPECT_EQ(l.kind, kTrackStrings);
    EXPECT_EQ(l.count, guitar.count);
    EXPECT_EQ(l.fretCount, 20);
    for (uint32_t i = 0; i < guitar.count; ++i) EXPECT_EQ(l.openPitch[i], guitar.tuning[i] + 2) << i;
    EXPECT_EQ(l.laneOfElement[0], kNoLane);

    doc->stringLayout(1, &l);
    EXPECT_EQ(l.kind, kTrackDrums);
    EXPECT_EQ(l.openPitch[0], 0);
    EXPECT_EQ(l.laneOfElement[drums.laneElement[1]], 1) << "the lower lane wins";
    EXPECT_EQ(l.laneOfElement[drums.laneElement[0]], 0);
    EXPECT_EQ(l.laneOfElement[200], kNoLane);

    doc->stringLayout(2, &l);
    EXPECT_EQ(l.kind, 0);
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(l.laneOfElement[drums.laneElement[0]], kNoLane);
}

TEST(StringLayout, PickString) {
    // Highest string first: E4 B3 G3 D3 A2 E2, frets 0..12.
    StringLayout l{};
    l.count = 6;
    l.fretCount = 12;
    const uint8_t open[6] = {64, 59, 55, 50, 45, 40};
    for (uint32_t i = 0; i < 6; ++i) l.openPitch[i] = open[i];
    struct Case {
        uint8_t pitch;
        uint32_t used;
        int32_t preferred;
        int32_t want;
    } cases[] = {
        {64, 0, 0, 0},      // open E4
        {64, 1, 0, 1},      // E4 string taken: B3 fret 5
        {60, 0, 0, 1},      // C4: B3 fret 1 is the lowest fret
        {60, 0, 8, 3},      // near fret 8: D3 fret 10 (2 away) beats G3 fret 5 (3 away)
        {59, 0, 7, 1},      // open B3 counts as nearest whatever the hand
        {57, 0, 6, 3},      // D3 fret 7 (1 away) beats G3 fret 2 and A2 fret 12
        {52, 0, 6, 4},      // A2 fret 7 (1 away) beats D3 fret 2 and E2 fret 12
        {47, 0, 6, 5},      // E2 fret 7 (1 away) beats A2 fret 2
        {76, 0, 0, 0},      // E4 fret 12, the last fret
        {77, 0, 0, -1},     // past every fret
        {39, 0, 0, -1},     // below the lowest open string
        {64, 0x3F, 0, -1},  // every string taken
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringLayout::pickString(&l, c.pitch, c.used, c.preferred), c.want)
            << int(c.pitch) << " used " << c.used << " near " << c.preferred;

    // Equal distances: the lower fret, then the lower string.
    StringLayout twin{};
    twin.count = 3;
    twin.fretCount = 12;
    twin.openPitch[0] = 50;
    twin.openPitch[1] = 46;
    twin.openPitch[2] = 50;
    EXPECT_EQ(StringLayout::pickString(&twin, 54, 0, 6), 0) << "frets 4 and 8 are both 2 away: fret 4";
    EXPECT_EQ(StringLayout::pickString(&twin, 54, 1, 6), 2) << "string 0 taken: fret 4 on string 2 beats fret 8";
    EXPECT_EQ(StringLayout::pickString(&twin, 54, 0, 0), 0);
    StringLayout empty{};
    EXPECT_EQ(StringLayout::pickString(&empty, 60, 0, 0), -1);
}

}  // namespace
}  // namespace kv
