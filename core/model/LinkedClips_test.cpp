#include <gtest/gtest.h>

#include "core/model/DocumentTesting.h"
#include "core/model/LaneTargets.h"

namespace {

using namespace kv;

TEST(LinkedClips, PlacementsShowingOneClip) {
    TestDocument doc;
    const uint32_t track = doc->addStringTrack("Guitar", 0);
    const uint32_t voice = doc->addVoice(track);
    const uint32_t shared = doc->addClip(track, 960);
    const uint32_t alone = doc->addClip(track, 960);
    const uint32_t later = doc->addPlacement(voice, shared, 960);
    const uint32_t first = doc->addPlacement(voice, shared, 0);
    const uint32_t tie = doc->addPlacement(voice, shared, 0);  // same start, larger id
    const uint32_t single = doc->addPlacement(voice, alone, 0);

    EXPECT_EQ(doc->linkedPlacementCount(later), 3u);
    EXPECT_EQ(doc->linkedPlacementCount(single), 1u);
    EXPECT_EQ(doc->linkedPlacementCount(999), 0u);
    EXPECT_FALSE(doc->isLinkedCopy(first));
    EXPECT_TRUE(doc->isLinkedCopy(tie));
    EXPECT_TRUE(doc->isLinkedCopy(later));
    EXPECT_FALSE(doc->isLinkedCopy(single));
    EXPECT_FALSE(doc->isLinkedCopy(999));
}

TEST(LinkedClips, AutomationPlacementsAndLanes) {
    TestDocument doc;
    const uint32_t track = doc->addStringTrack("Guitar", 0);
    auto lane = [&](uint8_t target, uint8_t number, uint8_t flags) {
        AutomationLane l{doc->takeNextId(), track, target, number, 0, flags, 0};
        putRow(&doc.d, kRecordAutomationLane, l);
        return l.id;
    };
    const uint32_t cc1 = lane(kTargetCc, 1, 0), cc74 = lane(kTargetCc, 74, kLaneCollapsed);
    const uint32_t wide = lane(kTargetCc, 1, kLaneWide), volume = lane(kTargetVolume, 0, 0);
    struct Case {
        uint32_t a, b;
        bool compatible;
    } cases[] = {{cc1, cc74, true}, {cc1, cc1, true}, {cc1, wide, false}, {cc1, volume, false}, {cc1, 999, false}};
    for (const Case& c : cases) EXPECT_EQ(doc->automationLanesCompatible(c.a, c.b), c.compatible) << c.a << " " << c.b;

    const uint32_t clip = doc->newAutomation(cc1, 0, 960);
    AutoPlacement copy = doc->autoPlacements[0];
    copy.id = doc->takeNextId();
    copy.start = 3840;
    putRow(&doc.d, kRecordAutoPlacement, copy);
    doc->newAutomation(cc1, 7680, 960);
    EXPECT_EQ(doc->autoPlacements[0].clip, clip);
    EXPECT_EQ(doc->linkedAutomationCount(copy.id), 2u);
    EXPECT_EQ(doc->linkedAutomationCount(doc->autoPlacements[2].id), 1u);
    EXPECT_EQ(doc->linkedAutomationCount(999), 0u);
}

}  // namespace
