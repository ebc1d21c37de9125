#include <gtest/gtest.h>

#include <cmath>

#include "core/audio/engine/DeviceGraph.h"
#include "core/audio/engine/EngineMixTesting.h"

// Automation lanes at the transport's control points: channel volume through
// the instrument's channel gain, device parameters into the running graph,
// and everything back at rest after a stop.

namespace kv {
namespace {

constexpr uint32_t kBlock = 64;

// A lane holding `first` until 1 s and `second` from then on.
void addLane(Performance* p, AutomationLanePlay lane, int32_t first, int32_t second) {
    lane.firstPoint = p->automationPoints.count;
    lane.pointCount = 4;
    p->automationPoints.push({0.0, first, 0, 0, {}});
    p->automationPoints.push({1.0, first, 0, 0, {}});
    p->automationPoints.push({1.0, second, 0, 0, {}});
    p->automationPoints.push({1000.0, second, 0, 0, {}});
    p->automationLanes.push(lane);
}

void startPlaying(MixRig& m) {
    m.rig.engine.setRunOn(true);
    m.rig.engine.play(0.0, 0.0, 0);
    m.rig.run(kBlock);
    ASSERT_TRUE(m.rig.engine.playing);
}

TEST(EngineAutomation, VolumeLanesSetTheChannelGainOnlyWhenTheValueMoves) {
    MixRig m;
    m.begin(nullptr, kBlock);
    AutomationLanePlay lane{};
    lane.target = 4;
    addLane(m.rig.engine.performance, lane, 50, 80);
    m.play(0.2f);
    startPlaying(m);
    m.rig.run(24000);
    EXPECT_FLOAT_EQ(m.dc.gain[m.channel], 0.25f);  // (50 / 100)^2
    const uint32_t calls = m.dc.mixCalls;
    m.rig.run(12000);
    EXPECT_EQ(m.dc.mixCalls, calls);  // the same value is not sent again
    m.rig.run(24000);
    EXPECT_FLOAT_EQ(m.dc.gain[m.channel], 0.64f);
    EXPECT_EQ(m.dc.mixCalls, calls + 1);
    m.rig.engine.stop();
    m.rig.run(kBlock);
    EXPECT_FLOAT_EQ(m.dc.gain[m.channel], m.trackGain);  // the track's own volume again
}

// A stepped device parameter in thousandths of its range reaches the graph's
// processor: the crusher's bits from 1 to 16 at 67 thousandths is
// floor(1 + 15 x 0.067 + 0.5) = 2 bits, at 134 thousandths 3 bits.
TEST(EngineAutomation, DeviceParameterLanesReachTheRunningGraph) {
    MixRig m;
    m.rig.song.strings(0);
    const uint32_t owner = m.rig.song.d.tracks[0].id;
    const uint32_t crusher = m.crusherChain(owner);
    m.begin(nullptr, kBlock);
    DeviceGraph* g = m.rig.engine.graphs[m.channel];
    ASSERT_NE(g, nullptr);
    AutomationLanePlay lane{};
    lane.target = 10;
    lane.number = 0;
    lane.nodeId = int32_t(crusher);
    lane.min = 1.0f;
    lane.max = 16.0f;
    lane.stepped = 1;
    lane.value = 1.0f;  // at rest: one bit, which holds 0.3 as 0
    addLane(m.rig.engine.performance, lane, 67, 134);
    m.play(0.3f);
    startPlaying(m);
    m.rig.run(24000);
    EXPECT_FLOAT_EQ(m.left(0), 0.5f);
    m.rig.run(36000);
    EXPECT_FLOAT_EQ(m.left(0), 0.25f);
    EXPECT_EQ(m.rig.engine.graphs[m.channel], g);
    m.rig.engine.stop();
    m.rig.run(kBlock);
    EXPECT_FLOAT_EQ(m.left(kBlock - 1), 0.0f);
}

}  // namespace
}  // namespace kv
