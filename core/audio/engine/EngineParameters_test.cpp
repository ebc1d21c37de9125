#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/audio/engine/DeviceGraph.h"
#include "core/audio/engine/EngineMixTesting.h"
#include "core/audio/instruments/kits/SampleKit.h"
#include "core/edit/Editor.h"
#include "core/model/Patch.h"
#include "tests/support/GuardAllocator.h"

// Device parameters edited while the song plays reach the running graph as
// parameter commands, without a new graph. The expected levels are worked
// out by hand from the crusher's rule: levels = 2^(bits - 1), held =
// floor(x * levels + 0.5) / levels, out = x + (held - x) * mix.

namespace kv {
namespace {

enum : uint32_t { kBits = 0, kRate = 1, kMixPercent = 3, kAmpGain = 1, kAmpPickup = 11 };

struct ParamRig {
    GuardAllocator guard;
    MixRig m;
    Editor editor{};
    uint32_t crusher = 0;

    // Source -> crusher (bits, full rate, all wet) -> Output on the first track.
    void begin(float bits, bool bypassed = false) {
        const uint32_t t = m.rig.song.strings(0);
        const uint32_t s = m.node(t, kDeviceSource), o = m.node(t, kDeviceOutput);
        crusher = m.node(t, kDeviceCrusher, {{kBits, bits}, {kRate, 48000.0f}, {kMixPercent, 100.0f}}, bypassed);
        m.wire(t, s, crusher);
        m.wire(t, crusher, o);
        m.begin(guard.get());
        editor.init(&m.rig.song.d);
        m.play(0.3f);
    }
    ~ParamRig() { editor.free(); }
    // The commands one update posts.
    uint32_t update() {
        const uint32_t before = m.rig.engine.commandSerial;
        m.rig.engine.update();
        return m.rig.engine.commandSerial - before;
    }
    // Renders with every allocator armed; the left sample at the end.
    float render() {
        guard.arm();
        m.rig.run(kMixFrames);
        EXPECT_EQ(guard.disarm(), 0u);
        return m.left(kMixFrames - 1);
    }
    const TrackSlot& slot() const { return m.rig.engine.trackSlots[m.channel]; }
    const PatchNode& kept(uint32_t id) const {
        for (uint32_t i = 0; i < slot().nodeCount; ++i)
            if (slot().nodes[i].id == id) return slot().nodes[i];
        static PatchNode none{};
        ADD_FAILURE() << "node " << id << " not kept";
        return none;
    }
};

TEST(EngineParameters, AnEditedParameterReachesThePlayingGraphAsOneCommand) {
    ParamRig r;
    r.begin(2.0f);
    r.m.rig.engine.update();  // frees the string synth the test instrument replaced
    EXPECT_FLOAT_EQ(r.render(), 0.5f);  // two levels: 0.3 -> 0.5
    DeviceGraph* graph = r.m.rig.engine.graphs[r.m.channel];
    ASSERT_NE(graph, nullptr);

    ASSERT_EQ(r.editor.setDeviceParam(r.crusher, kBits, 3.0f), kEditDone);
    EXPECT_EQ(r.update(), 1u);
    EXPECT_FLOAT_EQ(r.render(), 0.25f);  // four levels
    EXPECT_EQ(r.update(), 0u);           // settled: nothing posted again

    // Two values in one step: two commands. 0.3 + (0.5 - 0.3) * 0.5.
    const float values[] = {2.0f, 48000.0f, 0.0f, 50.0f};
    ASSERT_EQ(r.editor.setDeviceSettings(r.crusher, values, 4, nullptr), kEditDone);
    EXPECT_EQ(r.update(), 2u);
    EXPECT_FLOAT_EQ(r.render(), 0.4f);

    // Undo goes back the same way.
    ASSERT_TRUE(r.editor.history.undo(&r.m.rig.song.d));
    EXPECT_EQ(r.update(), 2u);
    EXPECT_FLOAT_EQ(r.render(), 0.25f);

    // Moving the node in the patch editor posts nothing, and later values still arrive.
    PatchNode moved = *r.m.rig.song.d.patchById(r.crusher);
    moved.x += 40.0f;
    moved.y -= 12.0f;
    ASSERT_TRUE(putRow(&r.m.rig.song.d, kRecordPatchNode, moved));
    EXPECT_EQ(r.update(), 0u);
    EXPECT_EQ(r.kept(r.crusher).x, moved.x);
    EXPECT_EQ(r.kept(r.crusher).y, moved.y);
    ASSERT_EQ(r.editor.setDeviceParam(r.crusher, kBits, 2.0f), kEditDone);
    EXPECT_EQ(r.update(), 1u);
    EXPECT_FLOAT_EQ(r.render(), 0.5f);

    EXPECT_EQ(r.m.rig.engine.graphs[r.m.channel], graph);
    EXPECT_EQ(r.m.rig.engine.postedGraphs[r.m.channel], graph);
}

// A full command ring keeps the change for a later update instead of losing it.
TEST(EngineParameters, AFullRingLeavesTheChangeToTheNextUpdate) {
    ParamRig r;
    r.begin(2.0f);
    r.m.rig.engine.update();
    EXPECT_FLOAT_EQ(r.render(), 0.5f);
    // Slot 24 has no graph: these commands do nothing but fill the ring.
    uint32_t filled = 0;
    while (r.m.rig.engine.setDeviceParameter(24, 0, 0, 1.0f) != 0) ++filled;
    EXPECT_EQ(filled, kEngineCommandSlots);

    ASSERT_EQ(r.editor.setDeviceParam(r.crusher, kBits, 3.0f), kEditDone);
    EXPECT_EQ(r.update(), 0u);
    EXPECT_EQ(r.kept(r.crusher).params[kBits], 2.0f);  // not sent, so not taken as sent
    EXPECT_FLOAT_EQ(r.render(), 0.5f);                  // drains the ring; the old value plays on
    EXPECT_EQ(r.update(), 1u);
    EXPECT_EQ(r.kept(r.crusher).params[kBits], 3.0f);
    EXPECT_FLOAT_EQ(r.render(), 0.25f);
}

// NaN never equals itself, so a NaN value is sent again at every update; the
// crusher takes it as its default rather than playing it.
TEST(EngineParameters, ANanValueCountsAsAChangeEveryTime) {
    ParamRig r;
    r.begin(2.0f);
    r.m.rig.engine.update();
    PatchNode row = *r.m.rig.song.d.patchById(r.crusher);
    row.params[kMixPercent] = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(putRow(&r.m.rig.song.d, kRecordPatchNode, row));
    const DeviceGraph* graph = r.m.rig.engine.graphs[r.m.channel];
    EXPECT_EQ(r.update(), 1u);
    EXPECT_EQ(r.update(), 1u);
    EXPECT_TRUE(std::isfinite(r.render()));
    EXPECT_EQ(r.m.rig.engine.graphs[r.m.channel], graph);
}

// All devices bypassed: the slot plays dry with no graph, so an edited value
// is only remembered; turning the device on compiles it with that value.
TEST(EngineParameters, ANodeOutsideTheCompiledGraphIsOnlyRemembered) {
    ParamRig r;
    r.begin(2.0f, true);
    r.m.rig.engine.update();
    ASSERT_EQ(r.m.rig.engine.graphs[r.m.channel], nullptr);
    EXPECT_EQ(r.slot().nodeIdCount, 0u);
    EXPECT_FLOAT_EQ(r.render(), 0.3f);

    ASSERT_EQ(r.editor.setDeviceParam(r.crusher, kBits, 3.0f), kEditDone);
    EXPECT_EQ(r.update(), 0u);
    EXPECT_EQ(r.kept(r.crusher).params[kBits], 3.0f);
    EXPECT_FLOAT_EQ(r.render(), 0.3f);

    ASSERT_EQ(r.editor.setDeviceBypassed(r.crusher, false), kEditDone);
    EXPECT_EQ(r.update(), 1u);  // the new graph
    ASSERT_NE(r.m.rig.engine.postedGraphs[r.m.channel], nullptr);
    EXPECT_FLOAT_EQ(r.render(), 0.25f);  // the graph goes in at the start of the block
    EXPECT_EQ(r.slot().nodeIdCount, 3u);
}

SampleKit* melodicKit(bool recordedPickup) {
    SampleKit* k = SampleKit::create();
    k->melodic = 1;
    k->recorded = recordedPickup;
    std::vector<float> v(1000, 0.25f);
    SampleKit::addSample(k, v.data(), 1000, 1, 48000);
    return k;
}

// A kit recorded through its pickup compiles its track's amps without one;
// the song's pickup value must not switch it back on, while the amp's other
// values are sent as usual. A kit without that flag sends the pickup too.
TEST(EngineParameters, TheAmpPickupOfARecordedPickupKitIsOnlyRemembered) {
    for (bool recorded : {true, false}) {
        SCOPED_TRACE(recorded);
        SampleKit* kit = melodicKit(recorded);
        {
            GuardAllocator guard;
            MixRig m;
            const uint32_t t = m.rig.song.strings(0);
            const uint32_t s = m.node(t, kDeviceSource, {{SourceParam::kKit, 7.0f}}), o = m.node(t, kDeviceOutput);
            const uint32_t amp = m.node(t, kDeviceAmp, {{kAmpPickup, 0.0f}});
            m.wire(t, s, amp);
            m.wire(t, amp, o);
            m.rig.start(48000, kMixFrames, guard.get());
            ASSERT_TRUE(m.rig.engine.setKit(7, kit));
            m.rig.engine.update();
            m.rig.run(kMixFrames);
            m.rig.engine.update();
            const uint32_t channel = m.rig.engine.performance->tracks.data[0].channel;
            EXPECT_EQ(m.rig.engine.graphKitFlags >> channel & 1, recorded ? 1u : 0u);
            const DeviceGraph* graph = m.rig.engine.graphs[channel];
            ASSERT_NE(graph, nullptr);

            Editor editor{};
            editor.init(&m.rig.song.d);
            ASSERT_EQ(editor.setDeviceParam(amp, kAmpPickup, 1.0f), kEditDone);
            uint32_t before = m.rig.engine.commandSerial;
            m.rig.engine.update();
            EXPECT_EQ(m.rig.engine.commandSerial - before, recorded ? 0u : 1u);
            const TrackSlot& slot = m.rig.engine.trackSlots[channel];
            ASSERT_EQ(slot.nodeCount, 3u);
            for (uint32_t i = 0; i < slot.nodeCount; ++i) {
                if (slot.nodes[i].id == amp) {
                    EXPECT_EQ(slot.nodes[i].params[kAmpPickup], 1.0f);
                }
            }

            ASSERT_EQ(editor.setDeviceParam(amp, kAmpGain, 3.0f), kEditDone);
            before = m.rig.engine.commandSerial;
            m.rig.engine.update();
            EXPECT_EQ(m.rig.engine.commandSerial - before, 1u);
            guard.arm();
            m.rig.run(kMixFrames);
            EXPECT_EQ(guard.disarm(), 0u);
            EXPECT_EQ(m.rig.engine.graphs[channel], graph);
            editor.free();
        }
        SampleKit::release(kit);
    }
}

}  // namespace
}  // namespace kv
