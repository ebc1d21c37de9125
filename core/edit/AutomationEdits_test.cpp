#include <gtest/gtest.h>

#include <cstring>

#include "core/edit/StepTesting.h"
#include "core/model/DeviceKinds.h"
#include "core/model/DocumentTesting.h"
#include "core/model/LaneTargets.h"

namespace {

using namespace kv;

// A guitar track with a "cc 74" lane and a "program" lane, and a drum track.
struct LaneSong : EditFixture {
    uint32_t track, voice, drums;
    uint32_t cc = 0, program = 0;
    LaneSong() {
        track = d.addStringTrack("Guitar", 0);
        voice = d.addVoice(track);
        drums = d.addDrumTrack("Drums", 0);
        EXPECT_EQ(e.addAutomationLane(track, kTargetCc, 74, 0, &cc), kEditDone);
        EXPECT_EQ(e.addAutomationLane(track, kTargetProgram, 0, 0, &program), kEditDone);
    }
    // An automation clip of `length` placed at start with a span; answers the placement.
    uint32_t placed(uint32_t lane, int64_t start, int64_t length, int64_t span = 0) {
        const uint32_t clip = d.newAutomation(lane, start, length);
        const AutoPlacement* p = nullptr;
        for (const AutoPlacement& o : d.autoPlacements)
            if (o.clip == clip) p = &o;
        AutoPlacement row = *p;
        row.span = span;
        putRow(&d, kRecordAutoPlacement, row);
        return row.id;
    }
    uint64_t point(uint32_t clip, int64_t time, int32_t value) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
        s.automationPoint.tick = time;
        s.automationPoint.value = value;
        s.automationPoint.shape = kShapeLinear;
        s.pointClip.clip = int32_t(clip);
        uint64_t h = 0;
        d.newEntityId(&h);
        d.putEntity(h, &s, nullptr);
        return h;
    }
    AutoPlacement placement(uint32_t id) const { return *d.automationPlacementById(id); }
    const StoredAutoClip& clipOf(uint32_t placementId) const {
        return *d.automationClipById(placement(placementId).clip);
    }
    uint32_t clipsOfLane(uint32_t lane) const {
        uint32_t n = 0;
        for (const StoredAutoClip& c : d.autoContents) n += c.laneId == lane ? 1 : 0;
        return n;
    }
};

TEST(AutomationEdits, AddLaneChecksItsTarget) {
    LaneSong f;
    uint32_t out = 0;
    expectOneStep(f, "Add Automation Lane",
                  [&] { return f.e.addAutomationLane(f.drums, kTargetLaneVolume, 0, 2, &out); });
    const StoredLane* l = f.d.laneById(out);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->trackId, f.drums);
    EXPECT_EQ(l->lane, 2);
    EXPECT_EQ(l->flags, 0);

    struct Case {
        uint32_t track;
        uint32_t target, number, lane;
        int expected;
        const char* what;
    } cases[] = {
        {f.track, kTargetCc, 74, 0, kEditRefused, "the same lane again"},
        {f.track, 11, 0, 0, kEditBadArgument, "no such target"},
        {f.track, kTargetCc, 128, 0, kEditBadArgument, "controller past 127"},
        {f.drums, kTargetLaneVolume, 0, 256, kEditBadArgument, "lane past 255"},
        {f.drums, kTargetLaneVolume, 0, 40, kEditBadArgument, "lane past the kit"},
        {f.track, kTargetNode, 0, 0, kEditBadArgument, "device lanes come from automateDeviceParam"},
        {f.track, kTargetLanePan, 0, 0, kEditBadArgument, "per-lane target on a guitar"},
        {f.track, kTargetVolume, 3, 0, kEditBadArgument, "a number where none belongs"},
        {999, kTargetVolume, 0, 0, kEditBadArgument, "missing track"},
    };
    for (const Case& c : cases) {
        expectNoStep(
            f, c.expected, [&] { return f.e.addAutomationLane(c.track, uint8_t(c.target), c.number, c.lane, &out); },
            c.what);
        EXPECT_EQ(out, 0u);
    }
}

TEST(AutomationEdits, APointInsideARepeatLandsInTheClip) {
    LaneSong f;
    const uint32_t p = f.placed(f.cc, 3840, 960, 3840);
    uint64_t point = 0;
    expectOneStep(f, "Add Point", [&] { return f.e.addAutomationPoint(f.cc, 5000, 64, kShapeCurve, -30, &point); });
    EntitySnapshot s = f.get(point);
    EXPECT_EQ(s.mask, ComponentBit::kAutomationPoint | ComponentBit::kPointClip);
    EXPECT_EQ(s.pointClip.clip, int32_t(f.placement(p).clip));
    EXPECT_EQ(s.automationPoint.tick, 200);
    EXPECT_EQ(s.automationPoint.value, 64);
    EXPECT_EQ(s.automationPoint.curvature, -30);
    EXPECT_EQ(f.clipsOfLane(f.cc), 1u);

    // The curvature stays only with the curve shape.
    ASSERT_EQ(f.e.addAutomationPoint(f.cc, 3840, 1, kShapeLinear, 50, &point), kEditDone);
    EXPECT_EQ(f.get(point).automationPoint.curvature, 0);
}

TEST(AutomationEdits, APointInAnEmptyStretchGetsAClipFittingTheGap) {
    LaneSong f;
    f.placed(f.cc, 3840, 960);  // bar 1 holds [3840, 4800) ...
    f.placed(f.cc, 6000, 480);  // ... and [6000, 6480)
    uint64_t point = 0;
    expectOneStep(f, "Add Point", [&] { return f.e.addAutomationPoint(f.cc, 5000, 10, kShapeHold, 0, &point); });
    const StoredAutoClip* clip = f.d.automationClipById(uint32_t(f.get(point).pointClip.clip));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->length, 1200);
    const AutoPlacement* p = f.d.automationPlacementAt(f.cc, 5000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->start, 4800);
    EXPECT_EQ(f.get(point).automationPoint.tick, 200);

    // A bar with nothing in it gets a clip of the whole bar.
    ASSERT_EQ(f.e.addAutomationPoint(f.cc, 12000, 10, kShapeHold, 0, &point), kEditDone);
    p = f.d.automationPlacementAt(f.cc, 12000);
    EXPECT_EQ(p->start, 11520);
    EXPECT_EQ(f.d.automationPlacementLength(*p), 3840);
}

TEST(AutomationEdits, ARefusedPointLeavesNoClipBehind) {
    LaneSong f;
    uint64_t point = 5;
    struct Case {
        uint32_t lane;
        int64_t tick;
        int32_t value;
        uint32_t shape;
        int32_t curvature;
        int expected;
        const char* what;
    } cases[] = {
        {f.program, 0, 5, kShapeLinear, 0, kEditRefused, "a program change only holds"},
        {f.cc, 0, 128, kShapeHold, 0, kEditRefused, "value past the controller's range"},
        {f.cc, 0, 1, kShapeCurve, 101, kEditRefused, "curvature past 100"},
        {f.cc, 0, 1, 4, 0, kEditRefused, "no such shape"},
        {f.cc, -1, 1, kShapeHold, 0, kEditRefused, "negative tick"},
        {999, 0, 1, kShapeHold, 0, kEditBadArgument, "missing lane"},
    };
    for (const Case& c : cases) {
        expectNoStep(
            f, c.expected,
            [&] { return f.e.addAutomationPoint(c.lane, c.tick, c.value, uint8_t(c.shape), c.curvature, &point); },
            c.what);
        EXPECT_EQ(point, 0u);
        EXPECT_EQ(f.d.autoContents.count, 0u) << c.what;
    }

    // Inside a caller's step a refusal cancels the caller's changes too.
    f.e.history.begin("Outer");
    ASSERT_EQ(f.e.addAutomationPoint(f.cc, 0, 3, kShapeHold, 0, &point), kEditDone);
    EXPECT_EQ(f.e.addAutomationPoint(f.program, 0, 3, kShapeLinear, 0, &point), kEditRefused);
    EXPECT_EQ(f.e.history.depth, 0u);
    EXPECT_EQ(f.d.autoContents.count, 0u);
}

TEST(AutomationEdits, AutomatingADeviceParameter) {
    LaneSong f;
    const DeviceKindInfo* info = deviceKindInfo(kDeviceWah);
    ASSERT_NE(info, nullptr);
    uint32_t plain = UINT32_MAX, choice = UINT32_MAX;
    for (uint32_t i = 0; i < info->paramCount; ++i) {
        if (info->params[i].choiceCount && choice == UINT32_MAX) choice = i;
        if (!info->params[i].choiceCount && plain == UINT32_MAX) plain = i;
    }
    ASSERT_NE(plain, UINT32_MAX);
    ASSERT_NE(choice, UINT32_MAX);
    PatchNode node;
    std::memset(&node, 0, sizeof node);
    node.id = f.d.takeNextId();
    node.owner = f.track;
    node.kind = kDeviceWah;
    const DeviceParam& param = info->params[plain];
    node.params[plain] = param.min + (param.max - param.min) * 0.25f;
    putRow(&f.d, kRecordPatchNode, node);

    uint32_t lane = 0;
    expectOneStep(f, "Automate Effect", [&] { return f.e.automateDeviceParam(node.id, plain, 1000, &lane); });
    const StoredLane* l = f.d.laneById(lane);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->target, kTargetNode);
    EXPECT_EQ(l->node, node.id);
    EXPECT_EQ(l->number, plain);
    ASSERT_EQ(f.clipsOfLane(lane), 1u);
    const StoredAutoClip* clip = nullptr;
    for (const StoredAutoClip& c : f.d.autoContents)
        if (c.laneId == lane) clip = &c;
    ASSERT_EQ(clip->points.count, 1u);
    const EntitySnapshot s = f.get(clip->points[0]);
    EXPECT_EQ(s.automationPoint.value, 250);
    EXPECT_EQ(s.automationPoint.shape, kShapeLinear);
    EXPECT_EQ(s.automationPoint.tick, 1000);

    expectNoStep(
        f, kEditRefused, [&] { return f.e.automateDeviceParam(node.id, plain, 0, &lane); }, "again");
    EXPECT_EQ(lane, 0u);
    ASSERT_EQ(f.e.automateDeviceParam(node.id, choice, 0, &lane), kEditDone);
    for (const StoredAutoClip& c : f.d.autoContents) {
        if (c.laneId == lane) {
            EXPECT_EQ(f.get(c.points[0]).automationPoint.shape, kShapeHold);
        }
    }

    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.automateDeviceParam(999, 0, 0, &lane); }, "missing node");
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.automateDeviceParam(node.id, info->paramCount, 0, &lane); },
        "no such parameter");
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.automateDeviceParam(node.id, plain, -1, &lane); }, "tick");
}

TEST(AutomationEdits, EditingAndDeletingPoints) {
    LaneSong f;
    uint64_t point = 0;
    ASSERT_EQ(f.e.addAutomationPoint(f.cc, 100, 10, kShapeLinear, 0, &point), kEditDone);
    expectOneStep(f, "Edit Point", [&] { return f.e.editAutomationPoint(point, 300, 90, kShapeCurve, 40); });
    EXPECT_EQ(f.get(point).automationPoint.tick, 300);
    EXPECT_EQ(f.get(point).automationPoint.curvature, 40);
    expectNoStep(
        f, kEditDone, [&] { return f.e.editAutomationPoint(point, 300, 90, kShapeCurve, 40); }, "same");
    expectNoStep(
        f, kEditRefused, [&] { return f.e.editAutomationPoint(point, -1, 90, kShapeHold, 0); }, "time");
    expectNoStep(
        f, kEditRefused, [&] { return f.e.editAutomationPoint(point, 0, 200, kShapeHold, 0); }, "value");

    const uint32_t clip = f.d.addClip(f.track, 1920);
    const uint64_t note = f.note(clip, 0, 0, 1);
    expectNoStep(
        f, kEditNoSuchThing, [&] { return f.e.editAutomationPoint(note, 0, 1, 0, 0); }, "a note");
    expectNoStep(
        f, kEditNoSuchThing, [&] { return f.e.deleteAutomationPoint(note); }, "a note");
    expectOneStep(f, "Delete Point", [&] { return f.e.deleteAutomationPoint(point); });
    EXPECT_FALSE(f.d.entities.isAlive(point));
    expectNoStep(
        f, kEditNoSuchThing, [&] { return f.e.deleteAutomationPoint(point); }, "gone");
}

TEST(AutomationEdits, LaneFlagsClearingAndRemoving) {
    LaneSong f;
    expectOneStep(f, "Automation Lane", [&] { return f.e.setAutomationLaneFlags(f.cc, kLaneCollapsed); });
    EXPECT_EQ(f.d.laneById(f.cc)->flags, kLaneCollapsed);
    expectNoStep(f, kEditDone, [&] { return f.e.setAutomationLaneFlags(f.cc, kLaneCollapsed); });
    expectNoStep(
        f, kEditRefused, [&] { return f.e.setAutomationLaneFlags(f.program, kLaneWide); }, "wide program");
    expectNoStep(f, kEditBadArgument, [&] { return f.e.setAutomationLaneFlags(999, 0); });

    expectNoStep(
        f, kEditDone, [&] { return f.e.clearAutomationClips(f.cc); }, "nothing to clear");
    const uint32_t a = f.placed(f.cc, 0, 960);
    f.point(f.placement(a).clip, 10, 5);
    f.point(f.placement(a).clip, 20, 6);
    const uint32_t b = f.placed(f.cc, 3840, 960);
    AutoPlacement linked = f.placement(b);
    linked.id = f.d.takeNextId();
    linked.start = 7680;
    putRow(&f.d, kRecordAutoPlacement, linked);
    f.placed(f.program, 0, 960);

    expectOneStep(f, "Clear Clips", [&] { return f.e.clearAutomationClips(f.cc); });
    EXPECT_NE(f.d.laneById(f.cc), nullptr);
    EXPECT_EQ(f.clipsOfLane(f.cc), 0u);
    EXPECT_EQ(f.clipsOfLane(f.program), 1u);
    EXPECT_EQ(f.d.autoPlacements.count, 1u);
    ASSERT_TRUE(f.e.history.undo(&f.d));

    expectOneStep(f, "Remove Automation Lane", [&] { return f.e.removeAutomationLane(f.cc); });
    EXPECT_EQ(f.d.laneById(f.cc), nullptr);
    EXPECT_EQ(f.d.autoPlacements.count, 1u);
    EXPECT_EQ(f.d.firstBrokenReference(), nullptr);
    expectNoStep(f, kEditBadArgument, [&] { return f.e.removeAutomationLane(f.cc); });
    expectNoStep(f, kEditBadArgument, [&] { return f.e.clearAutomationClips(f.cc); });
}

TEST(AutomationEdits, MovingResizingAndRepeatingPlacements) {
    LaneSong f;
    const uint32_t p = f.placed(f.cc, 0, 960);
    expectOneStep(f, "Move Clip", [&] { return f.e.moveAutomationPlacement(p, 1920); });
    EXPECT_EQ(f.placement(p).start, 1920);
    expectNoStep(f, kEditDone, [&] { return f.e.moveAutomationPlacement(p, 1920); });
    expectNoStep(f, kEditBadArgument, [&] { return f.e.moveAutomationPlacement(p, -1); });
    expectOneStep(f, "Resize Clip", [&] { return f.e.resizeAutomationClip(p, 1500); });
    EXPECT_EQ(f.clipOf(p).length, 1500);
    expectNoStep(f, kEditBadArgument, [&] { return f.e.resizeAutomationClip(p, 0); });
    expectNoStep(
        f, kEditDone, [&] { return f.e.setAutomationPlacementSpan(p, 1500); }, "exact length");
    expectOneStep(f, "Repeat Clip", [&] { return f.e.setAutomationPlacementSpan(p, 6000); });
    EXPECT_EQ(f.placement(p).span, 6000);
    expectNoStep(
        f, kEditDone, [&] { return f.e.setAutomationPlacementSpan(p, 6000); }, "already stored");
    expectOneStep(f, "Repeat Clip", [&] { return f.e.setAutomationPlacementSpan(p, 1500); });
    EXPECT_EQ(f.placement(p).span, 0);
    expectNoStep(f, kEditBadArgument, [&] { return f.e.setAutomationPlacementSpan(p, -1); });
    for (uint32_t missing : {999u}) {
        expectNoStep(f, kEditBadArgument, [&] { return f.e.moveAutomationPlacement(missing, 0); });
        expectNoStep(f, kEditBadArgument, [&] { return f.e.resizeAutomationClip(missing, 10); });
        expectNoStep(f, kEditBadArgument, [&] { return f.e.setAutomationPlacementSpan(missing, 10); });
        expectNoStep(f, kEditBadArgument, [&] { return f.e.trimAutomationPlacement(missing, 10); });
        expectNoStep(f, kEditBadArgument, [&] { return f.e.deleteAutomationPlacement(missing); });
        expectNoStep(f, kEditBadArgument, [&] { return f.e.makeAutomationUnique(missing); });
    }
}

TEST(AutomationEdits, TrimmingMovesPointsAndEveryPlacementOfTheClip) {
    LaneSong f;
    const uint32_t p = f.placed(f.cc, 0, 3840, 7680);
    const uint32_t clip = f.placement(p).clip;
    AutoPlacement other = f.placement(p);
    other.id = f.d.takeNextId();
    other.start = 7680;
    other.span = 0;
    putRow(&f.d, kRecordAutoPlacement, other);
    const uint64_t early = f.point(clip, 0, 1);
    const uint64_t edge = f.point(clip, 959, 2);
    const uint64_t kept = f.point(clip, 960, 3);
    const uint64_t late = f.point(clip, 2000, 4);

    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.trimAutomationPlacement(p, 3840); }, "whole clip");
    expectOneStep(f, "Trim Clip", [&] { return f.e.trimAutomationPlacement(p, 960); });
    EXPECT_FALSE(f.d.entities.isAlive(early));
    EXPECT_FALSE(f.d.entities.isAlive(edge));
    EXPECT_EQ(f.get(kept).automationPoint.tick, 0);
    EXPECT_EQ(f.get(late).automationPoint.tick, 1040);
    EXPECT_EQ(f.d.automationClipById(clip)->length, 2880);
    EXPECT_EQ(f.placement(p).start, 960);
    EXPECT_EQ(f.placement(p).span, 6720);
    EXPECT_EQ(f.placement(other.id).start, 8640);
    // Back out past the start: the other placement would begin before tick 0.
    expectNoStep(f, kEditBadArgument, [&] { return f.e.trimAutomationPlacement(other.id, 0); });
}

TEST(AutomationEdits, DuplicatingUnlinkingAndDeleting) {
    LaneSong f;
    const uint32_t p = f.placed(f.cc, 0, 960);
    const uint32_t clip = f.placement(p).clip;
    const uint64_t point = f.point(clip, 100, 7);
    uint32_t linked = 0, copy = 0;
    expectOneStep(f, "Duplicate Clip (Linked)",
                  [&] { return f.e.duplicateAutomationPlacement(p, 3840, true, &linked); });
    EXPECT_EQ(f.placement(linked).clip, clip);
    EXPECT_EQ(f.d.linkedAutomationCount(p), 2u);
    expectOneStep(f, "Duplicate Clip", [&] { return f.e.duplicateAutomationPlacement(p, 7680, false, &copy); });
    ASSERT_NE(f.placement(copy).clip, clip);
    ASSERT_EQ(f.clipOf(copy).points.count, 1u);
    EXPECT_NE(f.clipOf(copy).points[0], point);
    EXPECT_EQ(f.get(f.clipOf(copy).points[0]).automationPoint.value, 7);
    expectNoStep(f, kEditBadArgument, [&] { return f.e.duplicateAutomationPlacement(p, -5, true, &copy); });
    EXPECT_EQ(copy, 0u);
}

TEST(AutomationEdits, UniqueAndDeleteFollowTheLinks) {
    LaneSong f;
    const uint32_t p = f.placed(f.cc, 0, 960);
    const uint32_t clip = f.placement(p).clip;
    f.point(clip, 100, 7);
    uint32_t linked = 0;
    ASSERT_EQ(f.e.duplicateAutomationPlacement(p, 3840, true, &linked), kEditDone);
    expectOneStep(f, "Make Unique", [&] { return f.e.makeAutomationUnique(linked); });
    EXPECT_NE(f.placement(linked).clip, clip);
    EXPECT_EQ(f.clipOf(linked).points.count, 1u);
    expectNoStep(
        f, kEditDone, [&] { return f.e.makeAutomationUnique(p); }, "not linked");
    ASSERT_TRUE(f.e.history.undo(&f.d));

    expectOneStep(f, "Delete Clip", [&] { return f.e.deleteAutomationPlacement(linked); });
    EXPECT_NE(f.d.automationClipById(clip), nullptr);
    expectOneStep(f, "Delete Clip", [&] { return f.e.deleteAutomationPlacement(p); });
    EXPECT_EQ(f.d.automationClipById(clip), nullptr);
    EXPECT_EQ(f.d.firstBrokenReference(), nullptr);
}

TEST(AutomationEdits, MovingAndCopyingBetweenLanes) {
    LaneSong f;
    uint32_t other = 0, wide = 0, volume = 0;
    ASSERT_EQ(f.e.addAutomationLane(f.track, kTargetCc, 11, 0, &other), kEditDone);
    ASSERT_EQ(f.e.addAutomationLane(f.track, kTargetCc, 1, 0, &wide), kEditDone);
    ASSERT_EQ(f.e.setAutomationLaneFlags(wide, kLaneWide), kEditDone);
    ASSERT_EQ(f.e.addAutomationLane(f.track, kTargetVolume, 0, 0, &volume), kEditDone);
    const uint32_t p = f.placed(f.cc, 0, 960);
    const uint32_t clip = f.placement(p).clip;
    f.point(clip, 100, 7);
    uint32_t out = 5;

    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.moveOrCopyAutomationPlacement(p, volume, 0, false, &out); },
        "another target");
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.moveOrCopyAutomationPlacement(p, wide, 0, true, &out); },
        "another width");
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.moveOrCopyAutomationPlacement(p, other, -1, true, &out); },
        "negative start");
    EXPECT_EQ(out, 0u);

    // On its own lane a move is a plain move.
    expectOneStep(f, "Move Clip", [&] { return f.e.moveOrCopyAutomationPlacement(p, f.cc, 480, false, &out); });
    EXPECT_EQ(out, p);
    EXPECT_EQ(f.placement(p).clip, clip);

    // Copying onto its own lane gives the copy a clip of its own.
    expectOneStep(f, "Duplicate Clip", [&] { return f.e.moveOrCopyAutomationPlacement(p, f.cc, 3840, true, &out); });
    EXPECT_NE(f.placement(out).clip, clip);
    EXPECT_EQ(f.clipOf(out).points.count, 1u);
    ASSERT_TRUE(f.e.history.undo(&f.d));

    // The only placement of a clip leaves one clip behind: the copy.
    expectOneStep(f, "Move Clip", [&] { return f.e.moveOrCopyAutomationPlacement(p, other, 960, false, &out); });
    EXPECT_EQ(out, p);
    EXPECT_EQ(f.d.automationClipById(clip), nullptr);
    EXPECT_EQ(f.clipOf(p).laneId, other);
    EXPECT_EQ(f.clipOf(p).points.count, 1u);
    EXPECT_EQ(f.placement(p).start, 960);
    ASSERT_TRUE(f.e.history.undo(&f.d));

    // One of two linked placements moves alone; the other keeps the clip.
    uint32_t linked = 0;
    ASSERT_EQ(f.e.duplicateAutomationPlacement(p, 7680, true, &linked), kEditDone);
    ASSERT_EQ(f.e.moveOrCopyAutomationPlacement(linked, other, 7680, false, &out), kEditDone);
    EXPECT_EQ(f.placement(p).clip, clip);
    EXPECT_NE(f.placement(linked).clip, clip);
    EXPECT_EQ(f.d.firstBrokenReference(), nullptr);
}

TEST(AutomationEdits, ARefusedStepChangesNothing) {
    LaneSong f;
    uint64_t point = 3;
    expectRefusedStep(
        f, [&] { return f.e.addAutomationPoint(f.cc, 100, 5, kShapeHold, 0, &point); }, "point");
    EXPECT_EQ(point, 0u);
    uint32_t lane = 3;
    expectRefusedStep(
        f, [&] { return f.e.addAutomationLane(f.track, kTargetPan, 0, 0, &lane); }, "lane");
    EXPECT_EQ(lane, 0u);
    const uint32_t p = f.placed(f.cc, 0, 960);
    expectRefusedStep(
        f, [&] { return f.e.moveOrCopyAutomationPlacement(p, f.cc, 0, true, &lane); }, "copy");
    expectRefusedStep(
        f, [&] { return f.e.removeAutomationLane(f.cc); }, "remove");
}

}  // namespace
