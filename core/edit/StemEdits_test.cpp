#include <gtest/gtest.h>

#include "core/edit/PatchEdit.h"
#include "core/edit/StepTesting.h"
#include "core/model/DocumentTesting.h"
#include "core/model/DrumStems.h"
#include "core/model/Patch.h"

namespace kv {
namespace {

constexpr uint32_t kStems = 62;

struct StemEditsTest : ::testing::Test, EditFixture {
    uint32_t drums = d.addDrumTrack("Drums", 0);
    uint32_t guitar = d.addStringTrack("Guitar", 0);
    StemLayout layout;

    bool read() { return Patch::readStemLayout(d, drums, &layout); }
    const PatchNode& mix() { return *d.patchOfType(drums, kDeviceMix); }
    const PatchNode& source() { return *d.patchOfType(drums, kDeviceSource); }
    bool valid() {
        const PatchNode* nodes;
        const PatchWire* wires;
        uint32_t n = d.patchesOf(drums, &nodes), w = d.wiresOf(drums, &wires);
        return isValidPatch(nodes, n, wires, w);
    }
    // Gives grouped stem j the mix gain j - 10 dB.
    void markGains() {
        PatchNode m = mix();
        for (uint32_t j = 0; j < kGroupedStems; ++j) m.params[j] = float(j) - 10;
        d.put(kRecordPatchNode, m.id, &m, nullptr, nullptr, UINT32_MAX);
    }
    uint32_t deviceOnStem(uint32_t stem, uint32_t kind) {
        const PatchWire* into = nullptr;
        for (const PatchWire& w : d.wires)
            if (w.owner == drums && w.to == mix().id && w.toPort == stem) into = &w;
        EXPECT_NE(into, nullptr);
        uint32_t id = 0;
        EXPECT_EQ(e.insertDeviceOnWire(into->id, kind, &id), kEditDone);
        return id;
    }
};

TEST_F(StemEditsTest, TheStemsSettingSwitchesLayoutAsItsOwnStep) {
    Patch::ensureGraph(PatchEdit{&d, nullptr}, drums);
    ASSERT_TRUE(read());
    ASSERT_EQ(e.setDeviceParam(source().id, kStems, 0.7f), kEditDone);
    EXPECT_STREQ(e.history.undoName(), "Detailed Stems");
    EXPECT_EQ(source().params[kStems], 1.0f);
    ASSERT_EQ(e.setDeviceParam(source().id, kStems, 0.2f), kEditDone);
    EXPECT_STREQ(e.history.undoName(), "Grouped Stems");
    EXPECT_EQ(e.setStemsLayout(drums, 2), kEditBadArgument);
    EXPECT_EQ(e.setStemsLayout(guitar, 1), kEditBadArgument);
    uint32_t steps = e.history.undoStack.count;
    EXPECT_EQ(e.setStemsLayout(drums, 0), kEditDone);  // already grouped
    EXPECT_EQ(e.history.undoStack.count, steps);
}

TEST_F(StemEditsTest, DetailedStemsTakeTheGainsOfTheirGroupedStems) {
    Patch::ensureGraph(PatchEdit{&d, nullptr}, drums);
    markGains();
    ASSERT_EQ(e.setStemsLayout(drums, 1), kEditDone);
    ASSERT_TRUE(read());
    EXPECT_TRUE(valid());
    for (uint32_t k = 0; k < kDetailedStems; ++k) {
        EXPECT_TRUE(layout.used[k]) << k;
        EXPECT_EQ(layout.mixPort[k], k);
        EXPECT_EQ(layout.length[k], 0);
        EXPECT_EQ(mix().params[k], float(groupedStemOf(k)) - 10) << stemName(true, k);
    }
    // Kick In and Kick Out both from Kick; the toms from Toms.
    EXPECT_EQ(groupedStemOf(0), 0u);
    EXPECT_EQ(groupedStemOf(1), 0u);
    EXPECT_EQ(mix().params[0], -10.0f);
    EXPECT_EQ(mix().params[1], -10.0f);
}

TEST_F(StemEditsTest, GroupedStemsOnATrackWithoutDevicesMakeTheDefaultGraph) {
    EXPECT_TRUE(d.stemsShown(drums));
    EXPECT_FALSE(d.stemsShown(guitar));
    ASSERT_EQ(e.setStemsLayout(drums, 0), kEditDone);
    EXPECT_STREQ(e.history.undoName(), "Grouped Stems");
    ASSERT_TRUE(read());
    for (uint32_t k = 0; k < kGroupedStems; ++k) EXPECT_TRUE(layout.used[k]);
    EXPECT_FALSE(layout.used[kGroupedStems]);
    ASSERT_TRUE(e.history.undo(&d));
    EXPECT_EQ(d.patchesOf(drums, nullptr), 0u);
    EXPECT_EQ(e.showStems(guitar), kEditBadArgument);
    ASSERT_EQ(e.showStems(drums), kEditDone);
    EXPECT_EQ(e.showStems(drums), kEditBadArgument);  // it has a graph now
}

TEST_F(StemEditsTest, AForkInAStemIsNoLayout) {
    Patch::ensureGraph(PatchEdit{&d, nullptr}, drums);
    uint32_t eq = deviceOnStem(1, kDeviceEq);
    uint32_t extra = 0;
    ASSERT_EQ(e.addNode(drums, kDeviceDelay, 100, 100, &extra), kEditDone);
    uint32_t wire = 0;
    ASSERT_EQ(e.connectNodes(eq, 0, extra, 0, &wire), kEditDone);
    EXPECT_FALSE(read());
    EXPECT_FALSE(d.stemsShown(drums));
    EXPECT_EQ(e.setStemsLayout(drums, 1), kEditBadArgument);
}

TEST_F(StemEditsTest, BackToGroupedKeepsTheLowestDetailedStem) {
    Patch::ensureGraph(PatchEdit{&d, nullptr}, drums);
    ASSERT_EQ(e.setStemsLayout(drums, 1), kEditDone);
    // Kick In (0) gets a compressor and -3 dB, Kick Out (1) an eq; toms: Tom 1
    // first of its group.
    uint32_t comp = deviceOnStem(0, kDeviceCompressor);
    uint32_t eq = deviceOnStem(1, kDeviceEq);
    PatchNode m = mix();
    m.params[0] = -3;
    m.params[1] = -7;
    d.put(kRecordPatchNode, m.id, &m, nullptr, nullptr, UINT32_MAX);
    uint32_t before = d.patchesOf(drums, nullptr);
    ASSERT_EQ(e.setStemsLayout(drums, 0), kEditDone);
    ASSERT_TRUE(read());
    EXPECT_TRUE(valid());
    ASSERT_EQ(layout.length[0], 1);
    EXPECT_EQ(layout.chain[0][0], comp);
    EXPECT_EQ(mix().params[0], -3.0f);
    EXPECT_EQ(d.patchById(eq), nullptr);  // Kick Out's devices go
    EXPECT_EQ(d.patchesOf(drums, nullptr), before - 1);
    EXPECT_FALSE(layout.used[kGroupedStems]);
    // And forth again: both kick stems take the compressor, one as a copy.
    ASSERT_EQ(e.setStemsLayout(drums, 1), kEditDone);
    ASSERT_TRUE(read());
    ASSERT_EQ(layout.length[0], 1);
    ASSERT_EQ(layout.length[1], 1);
    EXPECT_EQ(layout.chain[0][0], comp);
    EXPECT_NE(layout.chain[1][0], comp);
    EXPECT_EQ(d.patchById(layout.chain[1][0])->kind, kDeviceCompressor);
    EXPECT_EQ(mix().params[1], -3.0f);
    EXPECT_TRUE(valid());
}

}  // namespace
}  // namespace kv
