#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/audio/engine/EngineTesting.h"
#include "core/audio/engine/DeviceGraph.h"
#include "core/model/Patch.h"
#include "core/model/ScoreRecords.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

uint32_t addNode(EngineRig& r, uint32_t owner, uint32_t kind, bool bypass = false) {
    PatchNode n;
    initPatchNode(&n, kind);
    n.id = r.song.d.takeNextId();
    n.owner = owner;
    n.bypass = bypass;
    putRow(&r.song.d, kRecordPatchNode, n);
    return n.id;
}

void addWire(EngineRig& r, uint32_t owner, uint32_t from, uint32_t to, uint8_t toPort) {
    PatchWire w{r.song.d.takeNextId(), owner, from, to, 0, toPort, {}};
    putRow(&r.song.d, kRecordPatchWire, w);
}

// Source, `devices` effects of a few kinds in a row, Output.
void addChain(EngineRig& r, uint32_t owner, uint32_t devices, bool bypassed) {
    const uint32_t kinds[] = {kDeviceCrusher, kDeviceEq, kDeviceDrive, kDeviceClipper, kDeviceTremolo};
    uint32_t last = addNode(r, owner, kDeviceSource);
    for (uint32_t i = 0; i < devices; ++i) {
        const uint32_t n = addNode(r, owner, kinds[i % 5], bypassed);
        addWire(r, owner, last, n, 0);
        last = n;
    }
    addWire(r, owner, last, addNode(r, owner, kDeviceOutput), 0);
}

bool allFinite(const std::vector<float>& v) {
    for (float x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

// Everything the audio thread does in a block, with the allocators armed:
// commands of every kind, takeovers of new performances with notes sounding,
// loop wraps, count-ins, clicks, holds, now-notes and instrument swaps.
TEST(EngineRealtime, TheRenderCallNeverAllocates) {
    GuardAllocator guard;
    SpyInstrument spy;  // outlives the engine that destroys it
    EngineRig rig;
    const uint32_t guitar = rig.song.strings(0), bass = rig.song.strings(3), kit = rig.song.drums();
    const uint32_t gc = rig.song.clip(guitar, 7680), bc = rig.song.clip(bass, 7680), dc = rig.song.clip(kit, 7680);
    for (int64_t t = 0; t < 7680; t += 240) {
        rig.song.fretted(gc, t, 600, uint8_t(t / 240 % 6), 2);
        rig.song.fretted(bc, t, 900, uint8_t(t / 240 % 4), 1);
        rig.song.fretted(dc, t, 120, uint8_t(t / 240 % 3), 0);
    }
    rig.tempo(1920, 150, true);
    rig.tempo(5760, 80);
    ASSERT_TRUE(rig.song.d.setLoop(960, 4000, true));
    // Device graphs on the guitar, the bass (with a latent clipper beside a
    // dry path into a mix), a bus the guitar sends to, and the master.
    addChain(rig, guitar, 4, false);
    {
        const uint32_t s = addNode(rig, bass, kDeviceSource), c = addNode(rig, bass, kDeviceClipper),
                       m = addNode(rig, bass, kDeviceMix), o = addNode(rig, bass, kDeviceOutput);
        addWire(rig, bass, s, c, 0);
        addWire(rig, bass, c, m, 0);
        addWire(rig, bass, s, m, 1);
        addWire(rig, bass, m, o, 0);
    }
    Bus bus{};
    bus.id = rig.song.d.takeNextId();
    std::snprintf(bus.name, sizeof bus.name, "Room");
    bus.volume = 90;
    bus.pan = -20;
    putRow(&rig.song.d, kRecordBus, bus);
    addChain(rig, bus.id, 3, false);
    Send send{rig.song.d.takeNextId(), guitar, bus.id, 80, {}};
    putRow(&rig.song.d, kRecordSend, send);
    addChain(rig, 0, 2, false);
    {
        // The kit as stems: every stem into a mix, then a crusher.
        const uint32_t s = addNode(rig, kit, kDeviceSource), m = addNode(rig, kit, kDeviceMix),
                       c = addNode(rig, kit, kDeviceCrusher), o = addNode(rig, kit, kDeviceOutput);
        for (uint8_t k = 0; k < 8; ++k) {
            PatchWire w{rig.song.d.takeNextId(), kit, s, m, k, k, {}};
            putRow(&rig.song.d, kRecordPatchWire, w);
        }
        addWire(rig, kit, m, c, 0);
        addWire(rig, kit, c, o, 0);
    }
    Layer layer{};
    layer.id = rig.song.d.takeNextId();
    layer.order = 1;
    layer.count = 1;
    layer.fade = 300;
    std::snprintf(layer.name, sizeof layer.name, "Quiet");
    layer.tracks[0] = guitar;
    layer.levels[0] = 200;
    putRow(&rig.song.d, kRecordLayer, layer);
    rig.start(48000, 128, guard.get());
    rig.keep = false;
    const int32_t guitarId = int32_t(rig.song.d.tracks[0].id);
    auto armedRun = [&](uint64_t frames) {
        guard.arm();
        rig.run(frames);
        EXPECT_EQ(guard.disarm(), 0u);
    };

    rig.engine.setMetronome(true);
    rig.engine.play(0.3, 0.5, 1);  // a count-in
    armedRun(48000 * 2);
    rig.engine.setSpeed(0.6);
    rig.engine.setSilencedTracks(2);
    rig.engine.playNote(guitarId, 52, 100, 2, 255, 0, 0.3);
    rig.engine.playNote(guitarId, 60, 100, 255, 255, 0, 0.2);
    armedRun(48000);
    rig.song.fretted(gc, 1000, 3000, 5, 7);  // a new performance while notes sound
    rig.engine.update();
    rig.engine.setSilencedTracks(0);
    rig.engine.holdAt(1.9, 0.0, true);
    armedRun(48000);
    rig.engine.holdAt(std::numeric_limits<double>::infinity(), 0.0, false);
    rig.engine.setSpeed(1.7);
    rig.engine.locate(1.0);
    ASSERT_TRUE(rig.engine.installInstrument(spy.device, kPlaceStrings));
    InputRoute route{guitarId, -1};
    rig.engine.setInputRoutes(&route, 1);
    rig.engine.setFollowAnchor(3.0, 1.0, 1.0);
    rig.engine.setLayer(1, 0.2);
    rig.engine.setPlaylistStep(0);
    armedRun(48000);
    rig.engine.setFollowAnchor(0, 0, 0);
    // Live parameters, then a structural change swapped in on the audio thread.
    for (uint32_t slot = 0; slot < kEngineGraphSlots; ++slot) rig.engine.setDeviceParameter(slot, 1, 0, 5.0f);
    rig.engine.setLayer(int32_t(layer.id), 0.5);
    armedRun(48000);
    const DeviceGraph* master = rig.engine.graphs[16];
    ASSERT_NE(master, nullptr);
    EXPECT_NE(rig.engine.graphs[17], nullptr);
    EXPECT_EQ(__builtin_popcount(rig.engine.graphMask), 3);
    EXPECT_NE(rig.engine.multiInput, 0u);
    PatchNode row = rig.song.d.patches[1];  // the master's first device
    ASSERT_EQ(row.owner, 0u);
    row.bypass = 1;
    putRow(&rig.song.d, kRecordPatchNode, row);
    rig.engine.update();
    rig.engine.setLayer(0, -1.0);
    armedRun(48000);
    EXPECT_NE(rig.engine.graphs[16], master);
    rig.engine.update();
    rig.engine.stop();
    armedRun(48000 * 15);  // tails (a struck cymbal rings for seconds), then silence skipping
    rig.engine.update();
    EXPECT_GT(rig.engine.skippedFrames, 0u);
}

// Songs from outside play or refuse cleanly, whatever they ask: every block
// returns and every sample is finite.
TEST(EngineRealtime, BadSongsPlayOrRefuseWithoutStallingTheAudioThread) {
    struct Case {
        const char* why;
        void (*make)(EngineRig&);
    };
    const Case cases[] = {
        {"an empty song", [](EngineRig&) {}},
        {"a tempo of 1e-300 bpm",
         [](EngineRig& r) {
             r.song.d.tempo.set(0, 1e-300, false);
             r.song.fretted(r.song.clip(r.song.strings(), 3840), 0, 960, 0, 0);
         }},
        {"a tempo of 1e300 bpm",
         [](EngineRig& r) {
             r.song.d.tempo.set(0, 1e300, false);
             const uint32_t c = r.song.clip(r.song.strings(), 3840, 0, 38400);
             for (int64_t t = 0; t < 3840; t += 10) r.song.fretted(c, t, 5, uint8_t(t / 10 % 6), 0);
         }},
        {"a loop shorter than a frame",
         [](EngineRig& r) {
             r.tempo(0, 1e6);
             r.song.fretted(r.song.clip(r.song.strings(), 3840), 960, 1, 0, 0);
             ASSERT_TRUE(r.song.d.setLoop(960, 961, true));
         }},
        {"two thousand tracks",
         [](EngineRig& r) {
             for (int i = 0; i < 2000; ++i) r.song.fretted(r.song.clip(r.song.strings(), 960), 0, 480, 0, int8_t(i % 12));
         }},
        {"two thousand tracks, each with a device graph, and twenty buses",
         [](EngineRig& r) {
             for (int i = 0; i < 2000; ++i) {
                 const uint32_t t = r.song.strings();
                 r.song.fretted(r.song.clip(t, 960), 0, 480, 0, int8_t(i % 12));
                 addChain(r, t, i % 3 == 0 ? 3 : 1, i % 7 == 0);
             }
             for (int b = 0; b < 20; ++b) {
                 Bus bus{};
                 bus.id = r.song.d.takeNextId();
                 std::snprintf(bus.name, sizeof bus.name, "Bus %d", b);
                 bus.volume = 100;
                 putRow(&r.song.d, kRecordBus, bus);
                 addChain(r, bus.id, 2, b % 2);
                 Send send{r.song.d.takeNextId(), r.song.d.tracks[uint32_t(b)].id, bus.id, 127, {}};
                 putRow(&r.song.d, kRecordSend, send);
             }
             addChain(r, 0, 62, false);  // the longest chain a graph holds
         }},
        {"device graphs that are broken: a loop, a wire to nowhere, no output",
         [](EngineRig& r) {
             const uint32_t t = r.song.strings();
             r.song.fretted(r.song.clip(t, 960), 0, 480, 0, 0);
             const uint32_t s = addNode(r, t, kDeviceSource), d = addNode(r, t, kDeviceDrive),
                            m = addNode(r, t, kDeviceMix), o = addNode(r, t, kDeviceOutput);
             addWire(r, t, s, m, 0);
             addWire(r, t, m, d, 0);
             addWire(r, t, d, m, 1);  // a loop
             addWire(r, t, d, o, 0);
             addWire(r, t, d, 424242, 0);
             addNode(r, 0, kDeviceSource);
             addNode(r, 0, kDeviceCrusher);  // a master graph without wires or output
         }},
        {"notes past the end of their clip",
         [](EngineRig& r) {
             const uint32_t c = r.song.clip(r.song.strings(), 960);
             r.song.fretted(c, 500, 100000, 0, 0);
             r.song.fretted(c, 900, 1000000000, 1, 0);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        EngineRig rig;
        k.make(rig);
        rig.start(48000, 256);
        if (std::string(k.why) == "an empty song") {
            // A playlist whose steps make no sense: no length, no speed.
            Performance* p = buildPerformance(&rig.song.d, nullptr, 7, nullptr);
            p->stepCount = 2;
            p->steps[0] = {1.0, 1.0, 0.0, 0, 0xF, 0};
            p->steps[1] = {2.0, 1.5, -3.0, 1, 0, ~0ull};
            Performance::free(rig.engine.mailbox.exchange(p));
        }
        rig.keep = true;
        rig.engine.setMetronome(true);
        rig.engine.play(0.0, 0.25, 2);
        rig.run(48000);
        rig.engine.seek(std::nan(""));
        rig.engine.holdAt(std::nan(""), 0.0, false);
        rig.run(48000);
        rig.engine.seek(1e12);  // far past the end: playback ends at once
        rig.run(4800);
        PlaybackStatus s;
        ASSERT_TRUE(rig.engine.status(&s));
        EXPECT_EQ(s.state, kStopped);
        // One call longer than the block size and one of no frames.
        std::vector<float> big(2 * 1000);
        rig.engine.seek(0.0);
        rig.engine.render(big.data(), 1000, 10.0);
        rig.engine.render(big.data(), 0, 11.0);
        EXPECT_TRUE(allFinite(rig.all));
        EXPECT_TRUE(allFinite(big));
    }
}

}  // namespace
}  // namespace kv
