#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/audio/engine/DeviceGraph.h"
#include "core/audio/engine/EngineMixTesting.h"
#include "core/audio/engine/OfflineRender.h"
#include "core/audio/plugins/guard/GuardTesting.h"
#include "core/audio/plugins/guard/PluginLists.h"
#include "core/audio/plugins/host/FakePluginHost.h"
#include "core/audio/plugins/host/PluginDevice.h"
#include "core/io/wav/WavWriter.h"
#include "core/plugin/PluginGate.h"
#include "tests/support/GuardAllocator.h"

// Plugins inside the engine's track graphs, hosted by a fake host: a gain
// of 0.5 (so a level of 0.2 comes out as 0.1) with an optional exact delay.

namespace kv {
namespace {

class EnginePlugins : public GuardTest {
protected:
    void SetUp() override {
        GuardTest::SetUp();
        pluginHostSet(&host.ops);
    }
    void TearDown() override {
        pluginHostSet(nullptr);
        GuardTest::TearDown();
    }

    // A record for the fake plugin holding `state`; answers its id.
    int32_t addRecord(MixRig& m, const char* state = "saved") {
        const PluginRef ref = testPlugin(kPluginVst3, "fake.gain", "Fake Gain");
        const uint32_t id = addPluginInstance(&m.rig.song.d.plugins, ref, reinterpret_cast<const uint8_t*>(state),
                                              uint32_t(std::strlen(state)), nullptr, 0, 0, 0);
        EXPECT_NE(id, 0u);
        return int32_t(id);
    }
    // Source -> plugin (trim dB, mix %) -> Output on the owner; answers the plugin node's id.
    uint32_t pluginChain(MixRig& m, uint32_t owner, int32_t record, float trim = 0.0f, float mix = 100.0f,
                         bool bypass = false) {
        const uint32_t s = m.node(owner, kDeviceSource);
        const uint32_t p = m.node(owner, kDevicePlugin, {{2, trim}, {3, mix}}, bypass);
        PatchNode row = *m.rig.song.d.patchById(p);
        PatchNode::setPluginId(&row, uint32_t(record));
        EXPECT_TRUE(putRow(&m.rig.song.d, kRecordPatchNode, row));
        const uint32_t o = m.node(owner, kDeviceOutput);
        m.wire(owner, s, p);
        m.wire(owner, p, o);
        return p;
    }
    // A track with a plugin chain, started and playing `level`.
    uint32_t startWithPlugin(MixRig& m, float trim = 0.0f, float mix = 100.0f, Allocator* a = nullptr) {
        const uint32_t track = m.rig.song.strings(0);
        lastRecord = addRecord(m);
        const uint32_t node = pluginChain(m, track, lastRecord, trim, mix);
        m.begin(a);
        m.play(0.2f);
        m.rig.run(kMixFrames);
        return node;
    }

public:
    FakePluginHost host;
    int32_t lastRecord = 0;
};

TEST_F(EnginePlugins, APluginNodeProcessesTheTrackWithItsTrimAndMix) {
    struct Case {
        float trim, mix, expect;
    };
    // Wet is 0.2 x 0.5 = 0.1; dry is 0.2.
    const Case cases[] = {
        {0.0f, 100.0f, 0.1f},
        {20.0f * std::log10(2.0f), 100.0f, 0.2f},  // +6.02 dB doubles
        {0.0f, 50.0f, 0.15f},                      // half wet, half dry
        {0.0f, 0.0f, 0.2f},                        // all dry
        {-20.0f, 25.0f, 0.0175f},                  // (0.1 x 0.25 + 0.2 x 0.75) x 0.1
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mix);
        MixRig m;
        const uint32_t node = startWithPlugin(m, k.trim, k.mix);
        EXPECT_NEAR(m.left(kMixFrames - 1), k.expect, 1e-5);
        EXPECT_NEAR(m.right(0), k.expect, 1e-5);
        bool present = false;
        EXPECT_EQ(m.rig.engine.pluginDeviceState(int32_t(node), &present), 0);
        EXPECT_TRUE(present);
        ASSERT_EQ(host.live.size(), 1u);
        EXPECT_EQ(m.rig.engine.pluginInstance(int32_t(node)), &host.live[0]->ops);
        EXPECT_TRUE(m.rig.engine.pluginHasEditor(int32_t(node)));
        EXPECT_NE(m.rig.engine.pluginGuardSlot(int32_t(node)), 0u);
        EXPECT_EQ(host.live[0]->state, std::vector<uint8_t>({'s', 'a', 'v', 'e', 'd'}));  // created from the record
    }
    EXPECT_EQ(host.created, 5u);
    EXPECT_EQ(host.destroyed, 5u);  // every engine destroyed its instance
}

TEST_F(EnginePlugins, LatencyReachesTheDelayCompensationAndFollowsAChange) {
    host.gain = 1.0f;
    host.latency = 100;
    MixRig m;
    const uint32_t track = m.rig.song.strings(0);
    m.rig.song.strings(0);  // a dry track beside it
    pluginChain(m, track, addRecord(m));
    m.begin();
    EXPECT_EQ(m.rig.engine.appliedLatency.load(), 100u);
    ASSERT_NE(m.rig.engine.compensation, nullptr);
    EXPECT_EQ(m.rig.engine.compensation->channelLatency, 100u);
    // A step on the plugin's track lands 100 frames into the next block.
    m.rig.run(kMixFrames);
    m.play(0.2f);
    m.rig.run(kMixFrames);
    int32_t onset = -1;
    for (uint32_t i = 0; i < kMixFrames && onset < 0; ++i)
        if (m.left(i) > 0.1f) onset = int32_t(i);
    EXPECT_EQ(onset, 100);

    // The plugin reports a new latency: the graph follows without reloading it.
    DeviceGraph* before = m.rig.engine.postedGraphs[m.channel];
    host.live[0]->latency = 160;
    m.rig.engine.update();  // sees the change
    m.rig.engine.update();  // compiles again, the plugin carried over
    m.rig.run(kMixFrames);
    m.rig.engine.update();
    EXPECT_EQ(m.rig.engine.appliedLatency.load(), 160u);
    DeviceGraph* after = m.rig.engine.postedGraphs[m.channel];
    EXPECT_NE(after, before);
    EXPECT_EQ(after->latency, 160u);
    m.rig.engine.update();
    EXPECT_EQ(m.rig.engine.postedGraphs[m.channel], after);  // settled: no compile on every update
    EXPECT_EQ(host.created, 1u);
    EXPECT_EQ(host.destroyed, 0u);
    m.rig.run(4 * kMixFrames);
    EXPECT_NEAR(m.left(kMixFrames - 1), 0.2f, 1e-5);
}

// A mix fed by a plugin path 256 frames late and a dry path: the dry input
// waits 256 frames, so an impulse arrives once, from both paths together.
TEST_F(EnginePlugins, AMixAlignsItsDryInputWithALatentPlugin) {
    host.gain = 1.0f;
    host.latency = 256;
    MixRig m;
    const uint32_t t = m.rig.song.strings(0);
    const int32_t record = addRecord(m);
    const uint32_t s = m.node(t, kDeviceSource), mix = m.node(t, kDeviceMix), o = m.node(t, kDeviceOutput);
    const uint32_t p = m.node(t, kDevicePlugin);
    PatchNode row = *m.rig.song.d.patchById(p);
    PatchNode::setPluginId(&row, uint32_t(record));
    ASSERT_TRUE(putRow(&m.rig.song.d, kRecordPatchNode, row));
    const PatchWire wires[] = {{m.rig.song.d.takeNextId(), t, s, p, 0, 0, {}},
                               {m.rig.song.d.takeNextId(), t, p, mix, 0, 0, {}},
                               {m.rig.song.d.takeNextId(), t, s, mix, 0, 1, {}},
                               {m.rig.song.d.takeNextId(), t, mix, o, 0, 0, {}}};
    for (const PatchWire& w : wires) putRow(&m.rig.song.d, kRecordPatchWire, w);
    DeviceGraph* g = compileDeviceGraph(&m.rig.song.d, int32_t(t), 2, nullptr, 48000.0, 512, false, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->latency, 256u);
    std::vector<float> l(512, 0.0f), r(512, 0.0f);
    l[10] = r[10] = 1.0f;
    float* ch[2] = {l.data(), r.data()};
    int32_t channels = 0;
    compileDeviceGraphRun(g, ch, 512, &channels);
    EXPECT_EQ(channels, 2);
    for (uint32_t i = 0; i < 512; ++i) EXPECT_FLOAT_EQ(l[i], i == 266 ? 2.0f : 0.0f) << i;
    destroyDeviceGraph(g);
    EXPECT_EQ(host.destroyed, 1u);
    EXPECT_FALSE(pluginGuard()->inUse[0].load());
}

TEST_F(EnginePlugins, ParameterCommandsReachThePluginOnTheAudioThread) {
    MixRig m;
    startWithPlugin(m);
    const int32_t record = lastRecord;
    FakePlugin* p = host.live[0];
    const uint32_t serial = m.rig.engine.setPluginParameter(record, 0, 0.25);
    EXPECT_NE(serial, 0u);
    EXPECT_EQ(p->parameterCalls, 0u);  // posted, not called
    m.rig.run(kMixFrames);
    EXPECT_EQ(p->parameterCalls, 1u);
    EXPECT_EQ(p->lastParameter, 0u);
    EXPECT_EQ(p->lastValue, 0.25);
    EXPECT_NEAR(m.left(kMixFrames - 1), 0.05f, 1e-5);  // 0.2 x 0.25
    PlaybackStatus s;
    ASSERT_TRUE(m.rig.engine.status(&s));
    EXPECT_EQ(s.lastSerial, serial);
    // Ids are 32-bit patterns: one with the top bit set arrives whole.
    EXPECT_NE(m.rig.engine.setPluginParameter(record, int32_t(0x80000005u), 0.75), 0u);
    m.rig.run(kMixFrames);
    EXPECT_EQ(p->lastParameter, 0x80000005u);
    EXPECT_EQ(p->lastValue, 0.75);
    EXPECT_EQ(m.rig.engine.setPluginParameter(record + 7, 0, 0.5), 0u);  // no node plays that record
    p->ops.setParameter = nullptr;
    EXPECT_EQ(m.rig.engine.setPluginParameter(record, 0, 0.5), 0u);  // takes no parameters
}

TEST_F(EnginePlugins, AStoppedPluginPlaysDryAndAnswersAsFailed) {
    MixRig m;
    const uint32_t node = startWithPlugin(m);
    const uint32_t slot = m.rig.engine.pluginGuardSlot(int32_t(node));
    ASSERT_NE(slot, 0u);
    PluginGuard::stopSlot(slot, 0.3);  // as the watchdog does
    bool present = false;
    EXPECT_EQ(m.rig.engine.pluginDeviceState(int32_t(node), &present), 4);
    EXPECT_TRUE(present);
    EXPECT_EQ(m.rig.engine.pluginInstance(int32_t(node)), nullptr);
    EXPECT_FALSE(m.rig.engine.pluginHasEditor(int32_t(node)));
    EXPECT_EQ(m.rig.engine.setPluginParameter(lastRecord, 0, 0.5), 0u);
    EXPECT_EQ(m.rig.engine.savePluginStates(), 0u);
    const uint32_t blocks = host.live[0]->blocks;
    m.rig.run(kMixFrames);
    EXPECT_EQ(host.live[0]->blocks, blocks);  // never called again
    EXPECT_NEAR(m.left(kMixFrames - 1), 0.2f, 1e-6);
    m.rig.engine.update();
    m.rig.engine.update();
    EXPECT_EQ(m.rig.engine.pluginFailureCount, 1u);  // counted once
    PluginLoad loads[4];
    EXPECT_EQ(m.rig.engine.pluginLoads(loads, 4), 0u);
    // The next compile leaves the stopped instance behind: a new one plays, in a new slot.
    m.node(m.track, kDeviceDrive);
    m.rig.engine.update();
    m.rig.run(kMixFrames);
    m.rig.engine.update();
    EXPECT_EQ(host.created, 2u);
    EXPECT_EQ(host.destroyed, 1u);
    EXPECT_FALSE(pluginGuard()->inUse[slot - 1].load() && PluginGuard::isStopped(slot));
    EXPECT_EQ(m.rig.engine.pluginDeviceState(int32_t(node), &present), 0);
    EXPECT_NE(m.rig.engine.pluginInstance(int32_t(node)), nullptr);
    EXPECT_NEAR(m.left(kMixFrames - 1), 0.1f, 1e-5);
    EXPECT_EQ(m.rig.engine.pluginFailureCount, 1u);

    // A plugin whose process fails is failed the same way, from its next block on.
    MixRig m2;
    const uint32_t node2 = startWithPlugin(m2);
    host.live.back()->fail = true;
    m2.rig.run(kMixFrames);
    EXPECT_EQ(m2.rig.engine.pluginDeviceState(int32_t(node2), &present), 4);
    EXPECT_NEAR(m2.left(kMixFrames - 1), 0.2f, 1e-6);
}

TEST_F(EnginePlugins, StatusesOfPluginNodesWithoutAnInstance) {
    struct Case {
        const char* why;
        void (*setUp)(EnginePlugins*, MixRig&, int32_t* record);
        uint8_t status;
    };
    const Case cases[] = {
        {"turned off for the song",
         [](EnginePlugins*, MixRig& m, int32_t* record) {
             SongId song = testSong(7);
             std::memcpy(m.rig.song.d.songId, song.bytes, 16);
             setPluginOffInSong(&song, &pluginInstanceById(&m.rig.song.d.plugins, uint32_t(*record))->ref, true);
         },
         5},
        {"turned off everywhere after three crashes",
         [](EnginePlugins*, MixRig& m, int32_t* record) {
             const PluginRef ref = pluginInstanceById(&m.rig.song.d.plugins, uint32_t(*record))->ref;
             for (int i = 0; i < 3; ++i) countPluginCrash(&ref, "2026-01-02");
         },
         5},
        {"no host", [](EnginePlugins*, MixRig&, int32_t*) { pluginHostSet(nullptr); }, 1},
        {"plugins switched off in the settings",
         [](EnginePlugins*, MixRig&, int32_t*) {
             Preferences p = *preferences();
             p.usePlugins = 0;
             applyPreferences(&p);
         },
         1},
        {"no record", [](EnginePlugins*, MixRig&, int32_t* record) { *record += 100; }, 1},
        {"the song's plugins are suspended",
         [](EnginePlugins*, MixRig& m, int32_t*) { m.rig.song.d.hearWithoutPlugins = 1; }, 1},
        {"the plugin refused its state",
         [](EnginePlugins* t, MixRig&, int32_t*) {
             t->host.refuse = true;
             t->host.reason = 2;
         },
         2},
        {"loading failed without a reason",
         [](EnginePlugins* t, MixRig&, int32_t*) {
             t->host.refuse = true;
             t->host.reason = 0;
         },
         3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        pluginHostSet(&host.ops);
        host.refuse = false;
        MixRig m;
        const uint32_t track = m.rig.song.strings(0);
        int32_t record = addRecord(m);
        k.setUp(this, m, &record);
        const uint32_t node = pluginChain(m, track, record);
        const uint32_t made = host.created;
        m.begin();
        m.play(0.2f);
        m.rig.run(kMixFrames);
        bool present = false;
        EXPECT_EQ(m.rig.engine.pluginDeviceState(int32_t(node), &present), k.status);
        EXPECT_TRUE(present);
        EXPECT_EQ(host.created, made);
        EXPECT_EQ(m.rig.engine.pluginInstance(int32_t(node)), nullptr);
        EXPECT_EQ(m.rig.engine.pluginGuardSlot(int32_t(node)), 0u);
        EXPECT_NEAR(m.left(kMixFrames - 1), 0.2f, 1e-6);  // the node passes its input through
        for (uint32_t s = 1; s <= kGuardSlots; ++s) EXPECT_FALSE(pluginGuard()->inUse[s - 1].load()) << s;
        GuardTest::TearDown();
        GuardTest::SetUp();
    }
}

// The engine's name and the track's reach the guard slot of each instance,
// so that a crash or hang marker names them; the slot reads the engine's
// name where it is kept, so a later name shows too.
TEST_F(EnginePlugins, TheEngineNameReachesTheInstancesGuardSlot) {
    MixRig m;
    const uint32_t track = m.rig.song.strings(0);
    const uint32_t node = pluginChain(m, track, addRecord(m));
    m.rig.start(48000, kMixFrames);
    const uint32_t slot = m.rig.engine.pluginGuardSlot(int32_t(node));
    ASSERT_NE(slot, 0u);
    char line[kGuardLineBytes];
    line[PluginGuard::markerLine(line, sizeof line, 0, slot, kCallPlaying)] = 0;
    const std::string trackName = m.rig.song.d.trackById(track)->name;
    SongId song;
    std::memcpy(song.bytes, m.rig.song.d.songId, 16);
    char hex[33];
    songIdHex(&song, hex);
    const std::string head = "zarn-plugin\tplaying\tvst3\tfake.gain\tFake Gain\tAcme\t1.0\t" + std::string(hex) + "\t" +
                             trackName + "\t";
    EXPECT_EQ(std::string(line), head + "\n");
    m.rig.engine.setName("Blue Song");
    line[PluginGuard::markerLine(line, sizeof line, 0, slot, kCallPlaying)] = 0;
    EXPECT_EQ(std::string(line), head + "Blue Song\n");
}

TEST_F(EnginePlugins, UnknownNodesAnswerNothing) {
    MixRig m;
    const uint32_t node = startWithPlugin(m);
    bool present = true;
    EXPECT_EQ(m.rig.engine.pluginDeviceState(int32_t(node) + 1000, &present), 0);
    EXPECT_FALSE(present);
    EXPECT_EQ(m.rig.engine.pluginInstance(-3), nullptr);
    EXPECT_FALSE(m.rig.engine.pluginHasEditor(0));
    EXPECT_EQ(m.rig.engine.pluginGuardSlot(int32_t(node) + 1), 0u);
    PluginLoad loads[2];
    EXPECT_EQ(m.rig.engine.pluginLoads(loads, 0), 0u);
    EXPECT_EQ(m.rig.engine.pluginLoads(loads, -1), 0u);
    ASSERT_EQ(m.rig.engine.pluginLoads(loads, 2), 1u);
    EXPECT_EQ(loads[0].nodeId, int32_t(node));
    EXPECT_TRUE(std::isfinite(loads[0].load));
    EXPECT_GE(loads[0].load, 0.0f);
    // 1 ms of plugin time in every 256 frames (5.33 ms at 48 kHz): at least 0.1875
    // of real time (fewer than eight late blocks, so the guard lets it be).
    host.live[0]->spinSeconds = 0.001;
    m.rig.run(4 * kMixFrames);
    ASSERT_EQ(m.rig.engine.pluginLoads(loads, 2), 1u);
    EXPECT_GE(loads[0].load, 0.1875f);
}

TEST_F(EnginePlugins, SavingStatesRaisesTheRevisionOnceAndStoresNewStateIds) {
    MixRig m;
    const uint32_t first = m.rig.song.strings(0), second = m.rig.song.strings(0);
    const int32_t a = addRecord(m, "one"), b = addRecord(m, "two");
    const uint32_t na = pluginChain(m, first, a), nb = pluginChain(m, second, b);
    m.begin();
    ASSERT_EQ(host.live.size(), 2u);
    for (FakePlugin* p : host.live) p->state.push_back('!');
    const uint32_t revision = m.rig.song.d.revision;
    const int32_t ra = pluginInstanceById(&m.rig.song.d.plugins, uint32_t(a))->stateRevision;
    EXPECT_EQ(m.rig.engine.savePluginStates(), 2u);
    EXPECT_EQ(m.rig.song.d.revision, revision + 1);
    const PluginInstance* rec = pluginInstanceById(&m.rig.song.d.plugins, uint32_t(a));
    EXPECT_EQ(rec->stateRevision, ra + 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec->state), rec->stateLen), "one!");
    EXPECT_EQ(PluginDevice::stateId(m.rig.engine.postedGraphs[m.rig.engine.performance->tracks.data[0].channel]
                                        ->nodes[1]
                                        .instance),
              rec->stateRevision);
    (void)na;
    (void)nb;
    // Nothing new to save: no change, no revision.
    EXPECT_EQ(m.rig.engine.savePluginStates(), 0u);
    EXPECT_EQ(m.rig.song.d.revision, revision + 1);
    // The updates that follow do not hand the saved state back to the plugins.
    m.rig.engine.update();
    for (FakePlugin* p : host.live) EXPECT_EQ(p->setStateCalls, 0u);
}

TEST_F(EnginePlugins, TheSongsStateReachesThePluginAndSettledEditsComeBack) {
    MixRig m;
    startWithPlugin(m);
    FakePlugin* p = host.live[0];
    // The song changes the saved state (a preset, an undo): the plugin gets it.
    const uint8_t preset[] = {'p', 'r', 'e'};
    ASSERT_TRUE(setPluginInstanceState(&m.rig.song.d.plugins, uint32_t(lastRecord), preset, 3, nullptr, 0, 0));
    m.rig.engine.update();
    EXPECT_EQ(p->setStateCalls, 1u);
    EXPECT_EQ(p->state, std::vector<uint8_t>(preset, preset + 3));
    m.rig.engine.update();
    EXPECT_EQ(p->setStateCalls, 1u);
    // The plugin's own edit: captured once its counter stayed still through
    // 15 more polls after the one that saw it change.
    p->state = {'e', 'd', 'i', 't'};
    ++p->counter;
    const uint32_t revision = m.rig.song.d.revision;
    for (int i = 0; i < 15; ++i) m.rig.engine.update();
    EXPECT_EQ(m.rig.song.d.revision, revision);
    m.rig.engine.update();
    EXPECT_EQ(m.rig.song.d.revision, revision + 1);
    const PluginInstance* rec = pluginInstanceById(&m.rig.song.d.plugins, uint32_t(lastRecord));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec->state), rec->stateLen), "edit");
    for (int i = 0; i < 20; ++i) m.rig.engine.update();
    EXPECT_EQ(m.rig.song.d.revision, revision + 1);  // captured once
    EXPECT_EQ(p->setStateCalls, 1u);
}

TEST_F(EnginePlugins, GoingOfflineReachesEveryPluginAndLiftsTheTimeLimits) {
    MixRig m;
    const uint32_t t1 = m.rig.song.strings(0), t2 = m.rig.song.strings(0);
    const uint32_t nodes[] = {pluginChain(m, t1, addRecord(m)), pluginChain(m, t2, addRecord(m)),
                              pluginChain(m, 0, addRecord(m))};  // the last on the master
    m.begin();
    ASSERT_EQ(host.live.size(), 3u);
    m.rig.engine.setOffline(true);
    EXPECT_EQ(host.offlineSwitches, 3u);
    for (FakePlugin* p : host.live) EXPECT_TRUE(p->offline);
    EXPECT_EQ(m.rig.engine.offline, 1);
    // A call far slower than real time stops nothing while rendering offline.
    for (FakePlugin* p : host.live) p->spinSeconds = 0.3;
    m.rig.run(kMixFrames);
    for (FakePlugin* p : host.live) p->spinSeconds = 0;
    for (uint32_t n : nodes) EXPECT_EQ(m.rig.engine.pluginDeviceState(int32_t(n), nullptr), 0);
    for (uint32_t s = 1; s <= kGuardSlots; ++s) EXPECT_FALSE(PluginGuard::isStopped(s));
    m.rig.engine.setOffline(false);
    EXPECT_EQ(host.offlineSwitches, 6u);
    for (FakePlugin* p : host.live) EXPECT_FALSE(p->offline);
}

TEST_F(EnginePlugins, TheRenderCallNeverAllocatesWithPluginNodes) {
    GuardAllocator guard;
    host.latency = 64;
    {
        MixRig m;
        const uint32_t t1 = m.rig.song.strings(0), t2 = m.rig.song.strings(0);
        const int32_t r1 = addRecord(m);
        pluginChain(m, t1, r1, -3.0f, 70.0f);
        pluginChain(m, t2, addRecord(m));
        pluginChain(m, 0, addRecord(m));
        m.begin(guard.get());
        m.play(0.2f);
        m.rig.engine.setPluginParameter(r1, 0, 0.8);
        m.rig.engine.seek(0.0);
        guard.arm();
        m.rig.run(8 * kMixFrames);
        EXPECT_EQ(guard.disarm(), 0u);
        // A structural change: the new graphs borrow the plugins; the old ones come back.
        m.node(0, kDeviceDrive);
        m.node(t2, kDeviceDrive);
        m.rig.engine.update();
        guard.arm();
        m.rig.run(8 * kMixFrames);
        EXPECT_EQ(guard.disarm(), 0u);
        m.rig.engine.update();
        EXPECT_EQ(host.created, 3u);
    }
    EXPECT_EQ(host.destroyed, 3u);
}

TEST_F(EnginePlugins, InstancesComeBackThroughTheReleaseRingAndAreFreed) {
    MixRig m;
    const uint32_t node = startWithPlugin(m);
    const uint32_t slot = m.rig.engine.pluginGuardSlot(int32_t(node));
    // Moving another device keeps the plugin playing without reloading it.
    const uint32_t drive = m.node(m.track, kDeviceDrive);
    (void)drive;
    m.rig.engine.update();
    m.rig.run(kMixFrames);
    m.rig.engine.update();
    EXPECT_EQ(host.created, 1u);
    EXPECT_EQ(host.destroyed, 0u);
    EXPECT_EQ(m.rig.engine.pluginGuardSlot(int32_t(node)), slot);
    EXPECT_NEAR(m.left(kMixFrames - 1), 0.1f, 1e-5);

    // The node goes: the graph that held it is handed back and destroyed with it.
    ASSERT_TRUE(m.rig.song.d.put(kRecordPatchNode, node, nullptr, nullptr, nullptr, UINT32_MAX));
    m.rig.engine.update();
    EXPECT_EQ(host.destroyed, 0u);  // still running on the audio thread
    m.rig.run(kMixFrames);
    m.rig.engine.update();
    EXPECT_EQ(host.destroyed, 1u);
    EXPECT_TRUE(host.live.empty());
    EXPECT_FALSE(pluginGuard()->inUse[slot - 1].load());
    bool present = true;
    EXPECT_EQ(m.rig.engine.pluginDeviceState(int32_t(node), &present), 0);
    EXPECT_FALSE(present);
}

TEST_F(EnginePlugins, AGraphThatCannotBePostedGivesItsBorrowedPluginBack) {
    MixRig m;
    const uint32_t node = startWithPlugin(m);
    DeviceGraph* current = m.rig.engine.postedGraphs[m.channel];
    // Fill the command ring, then change the graph.
    while (m.rig.engine.stop() != 0) {
    }
    m.node(m.track, kDeviceDrive);
    m.rig.engine.update();
    EXPECT_EQ(m.rig.engine.postedGraphs[m.channel], current);
    for (uint32_t k = 0; k < current->nodeCount; ++k) EXPECT_EQ(current->nodes[k].lent, 0);
    m.rig.run(kMixFrames);  // empties the ring; the old graph kept playing the plugin
    EXPECT_NEAR(m.left(kMixFrames - 1), 0.1f, 1e-5);
    m.rig.engine.update();  // posted now
    EXPECT_NE(m.rig.engine.postedGraphs[m.channel], current);
    m.rig.run(kMixFrames);
    m.rig.engine.update();
    EXPECT_EQ(host.created, 1u);
    EXPECT_EQ(host.destroyed, 0u);
    EXPECT_NE(m.rig.engine.pluginInstance(int32_t(node)), nullptr);
    EXPECT_NEAR(m.left(kMixFrames - 1), 0.1f, 1e-5);
}

// An export plays the song's plugins, untimed, even while the song has them
// suspended for live play: a guitar note through a gain of 0.5 comes out at
// half the level of the same render without a plugin host.
TEST_F(EnginePlugins, AnExportPlaysPluginsEvenWhileTheSongSuspendsThem) {
    PerfSong s;
    const uint32_t guitar = s.strings(0);
    s.fretted(s.clip(guitar, 7680), 1920, 480, 0, 0);  // alone at 1 s
    const PluginRef ref = testPlugin(kPluginVst3, "fake.gain", "Fake Gain");
    const uint32_t record = addPluginInstance(&s.d.plugins, ref, nullptr, 0, nullptr, 0, 0, 0);
    uint32_t ids[3];
    const uint8_t kinds[3] = {kDeviceSource, kDevicePlugin, kDeviceOutput};
    for (uint32_t k = 0; k < 3; ++k) {
        PatchNode n;
        initPatchNode(&n, kinds[k]);
        n.id = ids[k] = s.d.takeNextId();
        n.owner = guitar;
        if (kinds[k] == kDevicePlugin) PatchNode::setPluginId(&n, record);
        putRow(&s.d, kRecordPatchNode, n);
    }
    for (uint32_t k = 0; k < 2; ++k) {
        PatchWire w{s.d.takeNextId(), guitar, ids[k], ids[k + 1], 0, 0, {}};
        putRow(&s.d, kRecordPatchWire, w);
    }
    s.d.hearWithoutPlugins = 1;
    const OfflineRenderOptions options{48000, 32, 1.0, nullptr, nullptr, 0};
    // The largest sample after the "data" chunk's size.
    auto peak = [](const WavWriter& w) {
        uint32_t at = 12;
        while (at + 8 <= w.bytes.count && std::memcmp(w.bytes.data + at, "data", 4) != 0) ++at;
        float p = 0.0f;
        for (uint64_t i = 0; i < 2ull * w.frames; ++i) {
            float x;
            std::memcpy(&x, w.bytes.data + at + 8 + 4 * i, 4);
            p = std::max(p, std::fabs(x));
        }
        return p;
    };
    WavWriter with{}, without{};
    ASSERT_EQ(renderSongToWav(&s.d, nullptr, &options, &with), kOfflineRendered);
    EXPECT_EQ(host.created, 1u);
    EXPECT_TRUE(host.createdOffline);
    EXPECT_GT(host.blocks, 0u);
    EXPECT_EQ(host.destroyed, 1u);
    pluginHostSet(nullptr);
    ASSERT_EQ(renderSongToWav(&s.d, nullptr, &options, &without), kOfflineRendered);
    EXPECT_GT(peak(without), 0.01f);
    EXPECT_NEAR(peak(with) / peak(without), 0.5f, 0.01f);
    with.free();
    without.free();
}

// A new latency while the ring is full: the new wrapper is freed with the
// graph handed back, the old one plays on, and the next update posts again.
TEST_F(EnginePlugins, ANewWrapperThatCannotBePostedIsFreedAndMadeAgain) {
    host.gain = 1.0f;
    host.latency = 40;
    MixRig m;
    startWithPlugin(m);
    DeviceGraph* current = m.rig.engine.postedGraphs[m.channel];
    host.live[0]->latency = 90;
    m.rig.engine.update();  // sees the change
    while (m.rig.engine.stop() != 0) {
    }
    m.rig.engine.update();  // compiles, cannot post
    EXPECT_EQ(m.rig.engine.postedGraphs[m.channel], current);
    for (uint32_t k = 0; k < current->nodeCount; ++k) EXPECT_EQ(current->nodes[k].lent, 0);
    m.rig.run(kMixFrames);
    m.rig.engine.update();
    m.rig.run(kMixFrames);
    m.rig.engine.update();
    EXPECT_EQ(m.rig.engine.appliedLatency.load(), 90u);
    EXPECT_EQ(m.rig.engine.postedGraphs[m.channel]->latency, 90u);
    EXPECT_EQ(host.created, 1u);
    EXPECT_EQ(host.destroyed, 0u);
}

// Graphs still in the command ring when the engine goes: every plugin is
// destroyed once, whether its graph was applied, borrowed from or wrapped anew.
TEST_F(EnginePlugins, DestroyingWithUnappliedGraphsFreesEveryPluginOnce) {
    host.latency = 10;
    {
        MixRig m;
        const uint32_t t1 = m.rig.song.strings(0), t2 = m.rig.song.strings(0);
        pluginChain(m, t1, addRecord(m));
        pluginChain(m, t2, addRecord(m));
        m.begin();
        ASSERT_EQ(host.live.size(), 2u);
        m.node(t1, kDeviceDrive);      // borrowed as it is
        host.live[1]->latency = 20;    // wrapped anew
        m.rig.engine.update();
        m.rig.engine.update();
        EXPECT_EQ(host.created, 2u);
    }
    EXPECT_EQ(host.destroyed, 2u);
    for (uint32_t s = 1; s <= kGuardSlots; ++s) EXPECT_FALSE(pluginGuard()->inUse[s - 1].load()) << s;
}

}  // namespace
}  // namespace kv
