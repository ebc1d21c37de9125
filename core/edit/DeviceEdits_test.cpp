#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/audio/plugins/PluginRef.h"
#include "core/edit/PatchEdit.h"
#include "core/edit/StepTesting.h"
#include "core/model/DocumentTesting.h"
#include "core/model/LaneTargets.h"
#include "core/model/Patch.h"

namespace kv {
namespace {

struct DeviceEditsTest : ::testing::Test, EditFixture {
    uint32_t guitar = d.addStringTrack("Guitar", 0);
    uint32_t drums = d.addDrumTrack("Drums", 0);

    bool valid(uint32_t owner) const {
        const PatchNode* nodes;
        const PatchWire* wires;
        uint32_t n = d.patchesOf(owner, &nodes), w = d.wiresOf(owner, &wires);
        return isValidPatch(nodes, n, wires, w);
    }
    // The serial chain as kind names, e.g. "amp delay".
    std::string chain(uint32_t owner) const {
        const PatchNode* nodes[16];
        std::string out;
        for (uint32_t i = 0, n = d.patchChain(owner, nodes, 16); i < n; ++i)
            out += (out.empty() ? "" : " ") + std::string(deviceKindInfo(nodes[i]->kind)->name);
        return out;
    }
    uint32_t add(uint32_t owner, uint32_t kind) {
        uint32_t id = 0;
        EXPECT_EQ(e.addDevice(owner, kind, &id), kEditDone);
        return id;
    }
    const PatchWire* wireBetween(uint32_t from, uint32_t to) const {
        for (const PatchWire& w : d.wires)
            if (w.from == from && w.to == to) return &w;
        return nullptr;
    }
    uint32_t source(uint32_t owner) const { return d.patchOfType(owner, kDeviceSource)->id; }
    uint32_t output(uint32_t owner) const { return d.patchOfType(owner, kDeviceOutput)->id; }
};

TEST_F(DeviceEditsTest, AddingAppendsBeforeTheOutputUpToEightDevices) {
    add(guitar, kDeviceAmp);
    EXPECT_STREQ(e.history.undoName(), "Add Effect");
    add(guitar, kDeviceDelay);
    EXPECT_EQ(chain(guitar), "amp delay");
    // The output moved right by 180 at each insert, from 520.
    EXPECT_EQ(d.patchOfType(guitar, kDeviceOutput)->x, 880.0f);
    for (int i = 0; i < 6; ++i) add(guitar, kDeviceEq);
    uint32_t steps = e.history.undoStack.count, id = 7;
    EXPECT_EQ(e.addDevice(guitar, kDeviceEq, &id), kEditRefused);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(e.history.undoStack.count, steps);
    // A wire insert is bounded by the node limit only.
    uint32_t firstWire = 0;
    for (const PatchWire& x : d.wires)
        if (x.owner == guitar && x.from == source(guitar)) firstWire = x.id;
    EXPECT_EQ(e.insertDeviceOnWire(firstWire, kDeviceDrive, &id), kEditDone);
    EXPECT_EQ(chain(guitar), "drive amp delay eq eq eq eq eq eq");
    EXPECT_TRUE(valid(guitar));
    // The fixed kinds are never added; unknown kinds neither.
    for (uint32_t kind : {0u, uint32_t(kDeviceSource), uint32_t(kDeviceOutput), 27u})
        EXPECT_EQ(e.addDevice(guitar, kind, &id), kEditBadArgument) << kind;
    EXPECT_EQ(e.addDevice(12345, kDeviceAmp, &id), kEditBadArgument);
}

TEST_F(DeviceEditsTest, FirstDeviceMakesTheDefaultGraphInTheSameStep) {
    add(guitar, kDeviceAmp);
    EXPECT_EQ(d.patchesOf(guitar, nullptr), 3u);
    ASSERT_TRUE(e.history.undo(&d));
    EXPECT_EQ(d.patchesOf(guitar, nullptr), 0u);
    EXPECT_EQ(d.wiresOf(guitar, nullptr), 0u);
}

TEST_F(DeviceEditsTest, ConnectingChecksPortsSlotsAndCycles) {
    uint32_t amp = add(guitar, kDeviceAmp);
    uint32_t delay = add(guitar, kDeviceDelay);
    uint32_t wire = 0;
    // A guitar plays one slot: its source has only port 0 to give.
    EXPECT_EQ(e.connectNodes(source(guitar), 1, delay, 0, &wire), kEditBadArgument);
    EXPECT_EQ(e.connectNodes(delay, 0, amp, 0, &wire), kEditRefused);  // amp feeds delay already
    EXPECT_EQ(e.connectNodes(amp, 0, amp, 0, &wire), kEditBadArgument);
    EXPECT_EQ(e.connectNodes(amp, 1, delay, 0, &wire), kEditBadArgument);
    EXPECT_EQ(e.connectNodes(amp, 0, source(guitar), 0, &wire), kEditBadArgument);  // the source has no input
    EXPECT_EQ(e.connectNodes(amp, 0, 424242, 0, &wire), kEditBadArgument);
    // Into a port that has a wire: the old wire goes in the same step.
    uint32_t steps = e.history.undoStack.count;
    ASSERT_EQ(e.connectNodes(source(guitar), 0, delay, 0, &wire), kEditDone);
    EXPECT_EQ(e.history.undoStack.count, steps + 1);
    EXPECT_EQ(wireBetween(amp, delay), nullptr);
    EXPECT_NE(wireBetween(source(guitar), delay), nullptr);
    EXPECT_TRUE(valid(guitar));
    // A drum source serves sixteen slots.
    Patch::ensureGraph(PatchEdit{&d, nullptr}, drums);
    uint32_t eq = add(drums, kDeviceEq);
    EXPECT_EQ(e.connectNodes(source(drums), 15, eq, 0, &wire), kEditDone);
    EXPECT_EQ(e.connectNodes(source(drums), 16, eq, 0, &wire), kEditBadArgument);
    // Nodes of two owners are never wired.
    EXPECT_EQ(e.connectNodes(amp, 0, eq, 0, &wire), kEditBadArgument);
}

TEST_F(DeviceEditsTest, SettingsAreClampedAndRoundedAndAnEqualValueLeavesNoStep) {
    uint32_t amp = add(guitar, kDeviceAmp);
    const DeviceKindInfo* info = deviceKindInfo(kDeviceAmp);
    int32_t gain = deviceParamIndex(kDeviceAmp, "gain"), voicing = deviceParamIndex(kDeviceAmp, "voicing");
    ASSERT_EQ(e.setDeviceParam(amp, uint32_t(gain), 99.0f), kEditDone);
    EXPECT_EQ(d.patchById(amp)->params[gain], info->params[gain].max);
    EXPECT_STREQ(e.history.undoName(), "Change Setting");
    uint32_t steps = e.history.undoStack.count;
    EXPECT_EQ(e.setDeviceParam(amp, uint32_t(gain), 99.0f), kEditDone);
    EXPECT_EQ(e.history.undoStack.count, steps);
    ASSERT_EQ(e.setDeviceParam(amp, uint32_t(voicing), 1.5f), kEditDone);
    EXPECT_EQ(d.patchById(amp)->params[voicing], 2.0f);
    EXPECT_EQ(e.setDeviceParam(amp, info->paramCount, 1.0f), kEditBadArgument);
    EXPECT_EQ(e.setDeviceParam(amp, 0, NAN), kEditBadArgument);
    PatchNode defaults;
    initPatchNode(&defaults, kDeviceAmp);
    std::vector<float> values(defaults.params, defaults.params + info->paramCount);
    EXPECT_EQ(e.setDeviceSettings(amp, values.data(), info->paramCount - 1, nullptr), kEditBadArgument);
    values[gain] = 11.0f;  // beyond the maximum: the node would not be valid
    EXPECT_EQ(e.setDeviceSettings(amp, values.data(), info->paramCount, nullptr), kEditRefused);
    values[gain] = 4.0f;
    ASSERT_EQ(e.setDeviceSettings(amp, values.data(), info->paramCount, "My Amp"), kEditDone);
    EXPECT_STREQ(e.history.undoName(), "My Amp");
}

TEST_F(DeviceEditsTest, BypassIsForEffectsOnly) {
    uint32_t amp = add(guitar, kDeviceAmp);
    ASSERT_EQ(e.setDeviceBypassed(amp, true), kEditDone);
    EXPECT_STREQ(e.history.undoName(), "Bypass");
    EXPECT_EQ(d.patchById(amp)->bypass, 1);
    ASSERT_EQ(e.setDeviceBypassed(amp, false), kEditDone);
    EXPECT_STREQ(e.history.undoName(), "Enable");
    EXPECT_EQ(e.setDeviceBypassed(source(guitar), true), kEditBadArgument);
    EXPECT_EQ(e.setDeviceBypassed(output(guitar), true), kEditBadArgument);
}

TEST_F(DeviceEditsTest, RemovingTheOnlyDeviceWiresSourceToOutputAndDropsItsLanes) {
    uint32_t amp = add(guitar, kDeviceAmp);
    uint32_t lane = 0;
    ASSERT_EQ(e.automateDeviceParam(amp, 1, 0, &lane), kEditDone);
    ASSERT_NE(d.laneById(lane), nullptr);
    ASSERT_EQ(e.removeDevice(amp), kEditDone);
    EXPECT_EQ(d.patchById(amp), nullptr);
    EXPECT_EQ(d.laneById(lane), nullptr);
    EXPECT_NE(wireBetween(source(guitar), output(guitar)), nullptr);
    EXPECT_EQ(chain(guitar), "");
    EXPECT_TRUE(valid(guitar));
    ASSERT_TRUE(e.history.undo(&d));
    EXPECT_NE(d.laneById(lane), nullptr);
    EXPECT_EQ(chain(guitar), "amp");
    EXPECT_EQ(e.removeDevice(source(guitar)), kEditBadArgument);
}

TEST_F(DeviceEditsTest, AddingAfterANodeTakesItsOutgoingWiresOver) {
    uint32_t amp = add(guitar, kDeviceAmp);
    uint32_t delay = 0;
    ASSERT_EQ(e.addDeviceAfter(amp, kDeviceDelay, &delay), kEditDone);
    EXPECT_EQ(chain(guitar), "amp delay");
    EXPECT_EQ(d.patchById(delay)->x, d.patchById(amp)->x + 200);
    EXPECT_EQ(d.patchById(delay)->y, d.patchById(amp)->y + 90);
    EXPECT_EQ(e.addDeviceAfter(output(guitar), kDeviceDelay, &delay), kEditBadArgument);
}

TEST_F(DeviceEditsTest, MovingADeviceLiftsItOutAndPutsItOnAWireOrAfterANode) {
    uint32_t amp = add(guitar, kDeviceAmp);
    uint32_t delay = add(guitar, kDeviceDelay);
    uint32_t reverb = add(guitar, kDeviceReverb);
    // After the reverb: amp reverb delay.
    ASSERT_EQ(e.moveDevice(delay, 0, reverb), kEditDone);
    EXPECT_STREQ(e.history.undoName(), "Move Effect");
    EXPECT_EQ(chain(guitar), "amp reverb delay");
    EXPECT_TRUE(valid(guitar));
    // Onto the wire from the source into the amp: reverb first.
    const PatchWire* w = wireBetween(source(guitar), amp);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(e.moveDevice(reverb, w->id, 0), kEditDone);
    EXPECT_EQ(chain(guitar), "reverb amp delay");
    // Onto the wire leaving the device itself (only one): refused.
    const PatchWire* own = wireBetween(amp, delay);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(e.moveDevice(amp, own->id, 0), kEditBadArgument);
    EXPECT_EQ(e.moveDevice(amp, 0, amp), kEditBadArgument);
    EXPECT_EQ(e.moveDevice(amp, 0, output(guitar)), kEditBadArgument);
    EXPECT_TRUE(valid(guitar));
}

TEST_F(DeviceEditsTest, SplitAddLaneAndUnsplit) {
    uint32_t amp = add(guitar, kDeviceAmp);
    uint32_t mix = 0;
    ASSERT_EQ(e.splitChain(amp, &mix), kEditDone);
    const PatchNode* m = d.patchById(mix);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->params[1], -60.0f);  // the new lane starts silent
    EXPECT_EQ(m->params[0], 0.0f);
    EXPECT_NE(wireBetween(amp, mix), nullptr);
    EXPECT_NE(wireBetween(source(guitar), mix), nullptr);
    EXPECT_NE(wireBetween(mix, output(guitar)), nullptr);
    EXPECT_TRUE(valid(guitar));
    // The upstream node now feeds two: a second split there is refused.
    uint32_t chorus = 0;
    ASSERT_EQ(e.insertDeviceOnWire(wireBetween(source(guitar), mix)->id, kDeviceChorus, &chorus), kEditDone);
    uint32_t other = 0;
    EXPECT_EQ(e.splitChain(amp, &other), kEditBadArgument);
    // Unsplit keeping the amp's lane: chorus goes, the amp feeds the output.
    uint32_t gone[] = {chorus};
    ASSERT_EQ(e.unsplit(mix, 0, gone, 1), kEditDone);
    EXPECT_EQ(d.patchById(mix), nullptr);
    EXPECT_EQ(d.patchById(chorus), nullptr);
    EXPECT_EQ(chain(guitar), "amp");
    EXPECT_TRUE(valid(guitar));
}

TEST_F(DeviceEditsTest, ALaneFromBehindTheMixWouldLoopAndIsRefused) {
    uint32_t amp = add(guitar, kDeviceAmp);
    uint32_t mix = 0;
    ASSERT_EQ(e.splitChain(amp, &mix), kEditDone);
    uint32_t eq = add(guitar, kDeviceEq);  // after the mix
    EXPECT_EQ(e.addSplitLane(eq, mix), kEditRefused);
    uint32_t drive = 0;
    ASSERT_EQ(e.addNode(guitar, kDeviceDrive, 100, 400, &drive), kEditDone);
    ASSERT_EQ(e.addSplitLane(drive, mix), kEditDone);
    EXPECT_EQ(d.patchById(mix)->params[2], -60.0f);
    EXPECT_TRUE(valid(guitar));
}

TEST_F(DeviceEditsTest, ApplyingAGraphGivesNewIdsAndKeepsPorts) {
    add(guitar, kDeviceAmp);
    PatchNode nodes[3];
    initPatchNode(&nodes[0], kDeviceSource);
    initPatchNode(&nodes[1], kDeviceTape);
    initPatchNode(&nodes[2], kDeviceOutput);
    for (uint32_t i = 0; i < 3; ++i) nodes[i].id = 500 + i;
    PatchWire wires[2] = {};
    wires[0] = {900, 0, 500, 501, 0, 0, {}};
    wires[1] = {901, 0, 501, 502, 0, 0, {}};
    ASSERT_EQ(e.applyPatchPreset(guitar, nodes, 3, wires, 2, nullptr), kEditDone);
    EXPECT_STREQ(e.history.undoName(), "Patch Preset");
    EXPECT_EQ(chain(guitar), "tape");
    EXPECT_EQ(d.patchById(501), nullptr);
    EXPECT_TRUE(valid(guitar));
    wires[1].toPort = 1;  // the output has one input
    EXPECT_EQ(e.applyPatchPreset(guitar, nodes, 3, wires, 2, nullptr), kEditBadArgument);
    ASSERT_TRUE(e.history.undo(&d));
    EXPECT_EQ(chain(guitar), "amp");
}

TEST_F(DeviceEditsTest, PluginDevicesKeepTheirInstance) {
    PluginRef ref;
    makePluginRef(&ref, 1, "com.example.verb", "Verb", "Example", "2.0");
    const uint8_t state[] = {1, 2, 3};
    uint32_t node = 0;
    ASSERT_EQ(e.addPluginDevice(guitar, ref, state, 3, nullptr, 0, &node, 0), kEditDone);
    const PatchNode* n = d.patchById(node);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->kind, kDevicePlugin);
    const PluginInstance* p = pluginInstanceById(&d.plugins, PatchNode::pluginId(*n));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->stateLen, 3u);
    uint32_t before = PatchNode::pluginId(*n);
    ASSERT_EQ(e.replacePlugin(node, ref, state, 2, nullptr, 0), kEditDone);
    EXPECT_NE(PatchNode::pluginId(*d.patchById(node)), before);
    PluginRef bad = ref;
    bad.format = 9;
    EXPECT_EQ(e.addPluginDevice(guitar, bad, state, 3, nullptr, 0, &node, 0), kEditBadArgument);
    EXPECT_EQ(e.replacePlugin(output(guitar), ref, state, 3, nullptr, 0), kEditBadArgument);
}

TEST_F(DeviceEditsTest, NodesOnThePlaneOnly) {
    uint32_t node = 0;
    EXPECT_EQ(e.addNode(guitar, kDeviceEq, NAN, 0, &node), kEditBadArgument);
    EXPECT_EQ(e.addNode(guitar, kDeviceEq, 2e6f, 0, &node), kEditRefused);
    ASSERT_EQ(e.addNode(guitar, kDeviceEq, 10, 20, &node), kEditDone);
    EXPECT_EQ(e.moveNode(node, 1e6f, -1e6f), kEditDone);
    EXPECT_EQ(e.moveNode(node, 1.5e6f, 0), kEditRefused);
    EXPECT_EQ(e.moveNode(node, INFINITY, 0), kEditBadArgument);
    EXPECT_TRUE(valid(guitar));
}

}  // namespace
}  // namespace kv
