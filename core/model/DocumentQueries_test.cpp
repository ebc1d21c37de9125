#include <gtest/gtest.h>

#include <vector>

#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"
#include "core/model/LaneTargets.h"
#include "core/model/Patch.h"

namespace kv {
namespace {

uint64_t addPoint(Document* d, uint32_t clip, int64_t tick) {
    EntitySnapshot s;
    s.clear();
    s.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
    s.automationPoint.tick = tick;
    s.automationPoint.value = 64;
    s.pointClip.clip = int32_t(clip);
    uint64_t h;
    d->newEntityId(&h);
    d->putEntity(h, &s, nullptr);
    return h;
}

TEST(DocumentQueries, LaneSegmentsRepeatTheClipAcrossTheSpan) {
    TestDocument doc;
    uint32_t track = doc->addStringTrack("Gtr", 0);
    AutomationLane lane{doc->takeNextId(), track, kTargetVolume, 0, 0, 0, 0};
    putRow(&doc.d, kRecordAutomationLane, lane);
    uint32_t clip = doc->newAutomation(lane.id, 0, 3840);
    addPoint(&doc.d, clip, 1920);
    addPoint(&doc.d, clip, 0);
    AutoPlacement p = doc->autoPlacements[0];
    p.start = 100;
    p.span = 9600;
    putRow(&doc.d, kRecordAutoPlacement, p);
    EXPECT_EQ(doc->automationPlacementLength(p), 9600);
    EXPECT_EQ(doc->laneOfPlacement(p), lane.id);
    EXPECT_EQ(doc->automationPlacementAt(lane.id, 100 + 9599)->id, p.id);
    EXPECT_EQ(doc->automationPlacementAt(lane.id, 100 + 9600), nullptr);

    Array<LaneSegment> segments;
    segments.init(nullptr);
    doc->laneSegments(lane.id, &segments);
    std::vector<int64_t> ticks;
    for (const LaneSegment& s : segments) ticks.push_back(s.tick);
    EXPECT_EQ(ticks, (std::vector<int64_t>{100, 2020, 3940, 5860, 7780}));
    EXPECT_EQ(segments[0].placement, p.id);

    // A clip shortened under its points over a vast span: nothing to place, no endless walk.
    AutoContent shorter{clip, lane.id, 10};
    putRow(&doc.d, kRecordAutoContent, shorter);
    AutoPlacement vast = p;
    vast.span = int64_t(1) << 62;
    putRow(&doc.d, kRecordAutoPlacement, vast);
    doc->laneSegments(lane.id, &segments);
    ASSERT_EQ(segments.count, (1u << 22));  // the point at 0 every 10 ticks, up to the bound
    EXPECT_EQ(segments[1].tick - segments[0].tick, 10);
    segments.free();
}

TEST(DocumentQueries, PatchRunsAndChains) {
    TestDocument doc;
    uint32_t owner = doc->addStringTrack("Gtr", 0);
    auto node = [&doc, owner](uint32_t kind) {
        PatchNode n;
        initPatchNode(&n, kind);
        n.id = doc->takeNextId();
        n.owner = owner;
        putRow(&doc.d, kRecordPatchNode, n);
        return n.id;
    };
    auto wire = [&doc, owner](uint32_t from, uint32_t to) {
        PatchWire w{doc->takeNextId(), owner, from, to, 0, 0, {}};
        putRow(&doc.d, kRecordPatchWire, w);
    };
    EXPECT_EQ(doc->takesMode(owner), 1u);  // no source yet
    EXPECT_EQ(doc->sourceWidth(owner), 1.0);
    uint32_t source = node(5), drive = node(1), amp = node(2), output = node(6);
    node(1);  // a drive not on the chain
    wire(amp, output);
    wire(drive, amp);
    wire(source, drive);
    const PatchNode* first;
    EXPECT_EQ(doc->patchesOf(owner, &first), 5u);
    EXPECT_EQ(first->id, source);
    EXPECT_EQ(doc->patchesOf(owner + 1, &first), 0u);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(doc->wiresOf(owner, nullptr), 3u);
    EXPECT_EQ(doc->patchOfType(owner, 2)->id, amp);

    const PatchNode* chain[4];
    ASSERT_EQ(doc->patchChain(owner, chain, 4), 2u);
    EXPECT_EQ(chain[0]->id, drive);
    EXPECT_EQ(chain[1]->id, amp);
    EXPECT_EQ(doc->patchChain(owner, chain, 1), 1u);
    EXPECT_EQ(chain[0]->id, drive);
    EXPECT_STREQ(doc->patchName(*doc->patchById(amp)), "Amp");
    EXPECT_NEAR(doc->sourceAttack(owner), 0.12, 1e-6);

    // A loop of wires ends after a bounded walk.
    uint32_t loopOwner = doc->addStringTrack("Loop", 0);
    auto loopNode = [&doc, loopOwner](uint32_t kind) {
        PatchNode n;
        initPatchNode(&n, kind);
        n.id = doc->takeNextId();
        n.owner = loopOwner;
        putRow(&doc.d, kRecordPatchNode, n);
        return n.id;
    };
    auto loopWire = [&doc, loopOwner](uint32_t from, uint32_t to) {
        PatchWire w{doc->takeNextId(), loopOwner, from, to, 0, 0, {}};
        putRow(&doc.d, kRecordPatchWire, w);
    };
    uint32_t s2 = loopNode(5), a = loopNode(1), b = loopNode(1);
    loopWire(s2, a);
    loopWire(a, b);
    loopWire(b, a);
    const PatchNode* walk[100];
    EXPECT_EQ(doc->patchChain(loopOwner, walk, 100), 65u);
    EXPECT_EQ(doc->soundSlotsOf(owner), 1u);
    EXPECT_EQ(doc->soundSlotsOf(doc->addDrumTrack("Drums", 0)), 16u);
}

TEST(DocumentQueries, PresentationStyle) {
    TestDocument doc;
    Presentation p{};
    ScoreStyle::initDefaults(p.style);
    p.style.staffSize = 200;
    p.styleMask = 1u << kStyleStaffSize;
    ScoreStyle s = doc->styleForPresentation(p);
    EXPECT_EQ(s.staffSize, 200);
    EXPECT_EQ(s.minStaffSize, 200);
    uint8_t faces[4] = {9, 9, 9, 9};
    s.customFonts[2] = 77;  // no such font
    doc->customFontFaces(s, faces);
    for (uint8_t f : faces) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace kv
