#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "core/audio/engine/EngineTesting.h"
#include "core/audio/instruments/drumsynth/DrumSynth.h"
#include "core/audio/plugins/guard/PluginGuard.h"
#include "core/audio/plugins/host/FakePluginHost.h"
#include "core/model/Patch.h"
#include "core/plugin/PluginGate.h"

namespace kv {
namespace {

// A guitar, a bass and drums playing eight seconds of notes.
uint32_t smallSong(PerfSong& s) {
    const uint32_t guitar = s.strings(0), bass = s.strings(3), kit = s.drums();
    const uint32_t gc = s.clip(guitar, 15360), bc = s.clip(bass, 15360), dc = s.clip(kit, 15360);
    for (int64_t t = 0; t < 15360; t += 480) {
        s.fretted(gc, t, 400, uint8_t(t / 480 % 6), int8_t(t / 960 % 12));
        if (t % 960 == 0) s.fretted(bc, t, 900, uint8_t(t / 960 % 4), 3);
        s.fretted(dc, t, 240, uint8_t(t / 480 % 3), 0);
    }
    return gc;
}

// The audio callback: blocks back to back on its own thread until told to stop.
struct AudioThread {
    AudioEngine& engine;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> blocks{0};
    std::atomic<bool> finite{true};
    std::thread thread;
    explicit AudioThread(AudioEngine& e) : engine(e) {
        thread = std::thread([this] {
            float out[2 * 128];
            uint64_t frame = 0;
            while (!stop.load(std::memory_order_acquire)) {
                engine.render(out, 128, double(frame) / 48000.0);
                frame += 128;
                for (float x : out)
                    if (!std::isfinite(x)) finite = false;
                blocks.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    void join() {
        stop.store(true, std::memory_order_release);
        thread.join();
    }
};

// The UI thread retries a command the full ring refused, as a later frame would.
template <class F>
uint32_t insist(F post) {
    for (;;) {
        const uint32_t serial = post();
        if (serial) return serial;
        std::this_thread::yield();
    }
}

TEST(EngineThreads, MillionMixedCommandsWhileTheAudioThreadRenders) {
    CountingAllocator counting;
    {
        PerfSong song;
        const uint32_t guitarClip = smallSong(song);
        ASSERT_TRUE(song.d.setLoop(0, 7680, true));
        // Device graphs on the guitar and the master, swapped while playing.
        for (uint32_t owner : {uint32_t(song.d.tracks[0].id), 0u}) {
            uint32_t last = 0;
            for (uint32_t kind : {uint32_t(kDeviceSource), uint32_t(kDeviceCrusher), uint32_t(kDeviceEq),
                                  uint32_t(kDeviceOutput)}) {
                PatchNode n;
                initPatchNode(&n, kind);
                n.id = song.d.takeNextId();
                n.owner = owner;
                putRow(&song.d, kRecordPatchNode, n);
                if (last) {
                    PatchWire w{song.d.takeNextId(), owner, last, n.id, 0, 0, {}};
                    putRow(&song.d, kRecordPatchWire, w);
                }
                last = n.id;
            }
        }
        AudioEngine e;
        ASSERT_TRUE(e.init(&song.d, counting.get(), 48000, 128));
        e.update();
        AudioThread audio(e);
        uint32_t last = 0;
        uint32_t reads = 0, consistent = 0;
        const uint32_t guitarId = uint32_t(song.d.tracks[0].id);
        for (uint32_t i = 0; i < 1000000; ++i) {
            const double x = double(i % 977) * 0.01;
            switch (i % 16) {
                case 0: last = insist([&] { return e.seek(x); }); break;
                case 1: last = insist([&] { return e.locate(x); }); break;
                case 2: last = insist([&] { return e.setSpeed(0.25 + double(i % 8) * 0.25); }); break;
                case 3: last = insist([&] { return e.setSilencedTracks(i & 5); }); break;
                case 4:
                    last = insist([&] { return e.playNote(int32_t(guitarId), uint8_t(40 + i % 30), 90, 255, 255, 0, 0.05); });
                    break;
                case 5: last = insist([&] { return e.holdAt(i % 64 ? INFINITY : x, 0.0, i & 1); }); break;
                case 6: last = insist([&] { return e.play(x, 1e-9, int32_t(i % 3)); }); break;
                case 7: last = insist([&] { return e.setRunOn(i & 2); }); break;
                case 8: last = insist([&] { return e.setLayer(int32_t(i % 3), 0.1); }); break;
                case 9: last = insist([&] { return e.setPlaylistStep(int32_t(i % 4)); }); break;
                case 10: {
                    InputRoute r{int32_t(guitarId), int16_t(i % 2 ? -1 : 0)};
                    last = insist([&] { return e.setInputRoutes(&r, 1); });
                    break;
                }
                case 11: last = insist([&] { return e.setFollowAnchor(i % 32 ? 0.0 : x, x, i % 32 ? 0.0 : 1.0); }); break;
                case 12: last = insist([&] { return e.stop(); }); break;
                case 13:
                    e.setMetronome(i & 16);
                    last = insist([&] { return e.setDeviceParameter(i % 25, i % 5, i % 4, float(i % 9)); });
                    break;
                case 14: last = insist([&] { return e.setLiveInputTrack(uint16_t(i % 2 ? guitarId : 0)); }); break;
                default: last = insist([&] { return e.seek(x * 0.5); }); break;
            }
            if (i % 50000 == 0) {
                // An edit: a whole new performance while notes sound.
                song.fretted(guitarClip, int64_t(i % 7000), 200, uint8_t(i % 6), 2);
            }
            if (i % 20000 == 3) {
                // A structural edit: the guitar's crusher bypassed or back.
                PatchNode n = song.d.patches[song.d.patches.count - 3];
                n.bypass = !n.bypass;
                putRow(&song.d, kRecordPatchNode, n);
            }
            if (i % 100000 == 7) {
                InstrumentDevice* d = createDrumSynth(counting.get(), 48000, 128);
                ASSERT_TRUE(d);
                while (!e.installInstrument(d, kPlaceDrumSynth)) d = createDrumSynth(counting.get(), 48000, 128);
            }
            if (i % 1000 == 0) e.update();
            if (i % 97 == 0) {
                PlaybackStatus s;
                ++reads;
                if (e.status(&s)) {
                    ++consistent;
                    EXPECT_LE(s.state, 2u);
                    EXPECT_LE(s.lastSerial, e.commandSerial);
                }
            }
        }
        // Let the audio thread apply the last command.
        PlaybackStatus s{};
        while (!(e.status(&s) && s.lastSerial == last)) std::this_thread::yield();
        audio.join();
        EXPECT_TRUE(audio.finite.load());
        EXPECT_GT(consistent, reads / 2);
        e.update();
        e.destroy();
    }
    EXPECT_EQ(counting.live.load(), 0);  // every performance and instrument replaced came back
}

// A playing engine's status, read while it is written: every field of one
// copy comes from the same block. Played from 0 at speed 1 with the block
// times given as frames over the rate, three fields must agree exactly.
TEST(EngineThreads, StatusIsNeverReadTorn) {
    PerfSong song;
    smallSong(song);
    AudioEngine e;
    ASSERT_TRUE(e.init(&song.d, nullptr, 48000, 128));
    e.update();
    e.setRunOn(true);
    e.seek(0.0);
    AudioThread audio(e);
    uint32_t good = 0;
    // Reads go on until the audio thread has rendered a good while beside
    // them, however late the scheduler starts it.
    for (uint32_t i = 0; i < 200000 || audio.blocks.load(std::memory_order_relaxed) < 2000; ++i) {
        PlaybackStatus s;
        if (!e.status(&s)) continue;
        ++good;
        if (s.state != kPlaying) continue;
        ASSERT_EQ(s.blockTime, double(s.framesRendered) / 48000.0);
        ASSERT_NEAR(s.songSeconds, s.blockTime, 1e-9);
        ASSERT_NEAR(s.secondsPlayed, s.blockTime, 1e-9);
    }
    audio.join();
    EXPECT_GT(good, 0u);
    EXPECT_GT(audio.blocks.load(), 0u);
    e.destroy();
}

// Plugins run on the audio thread while the UI thread watches them, sets
// their parameters, saves their states and recompiles their graphs.
TEST(EngineThreads, PluginsPlayWhileTheUiThreadWatchesThem) {
    resetPluginGuardForTest(true);
    FakePluginHost host;
    host.latency = 32;
    pluginHostSet(&host.ops);
    CountingAllocator counting;
    {
        PerfSong song;
        smallSong(song);
        ASSERT_TRUE(song.d.setLoop(0, 7680, true));
        PluginRef ref;
        makePluginRef(&ref, kPluginClap, "fake.gain", "Fake Gain", "Acme", "1.0");
        const uint8_t state[] = {1, 2, 3};
        const uint32_t records[] = {addPluginInstance(&song.d.plugins, ref, state, 3, nullptr, 0, 0, 0),
                                    addPluginInstance(&song.d.plugins, ref, state, 3, nullptr, 0, 0, 0)};
        uint32_t pluginNodes[2] = {};
        const uint32_t owners[] = {uint32_t(song.d.tracks[0].id), 0u};
        for (uint32_t k = 0; k < 2; ++k) {
            uint32_t last = 0;
            for (uint32_t kind : {uint32_t(kDeviceSource), uint32_t(kDevicePlugin), uint32_t(kDeviceOutput)}) {
                PatchNode n;
                initPatchNode(&n, kind);
                n.id = song.d.takeNextId();
                n.owner = owners[k];
                if (kind == kDevicePlugin) {
                    PatchNode::setPluginId(&n, records[k]);
                    pluginNodes[k] = n.id;
                }
                putRow(&song.d, kRecordPatchNode, n);
                if (last) {
                    PatchWire w{song.d.takeNextId(), owners[k], last, n.id, 0, 0, {}};
                    putRow(&song.d, kRecordPatchWire, w);
                }
                last = n.id;
            }
        }
        AudioEngine e;
        ASSERT_TRUE(e.init(&song.d, counting.get(), 48000, 128));
        e.update();
        e.play(0.0, 1e-9, 0);
        ASSERT_EQ(host.created, 2u);
        AudioThread audio(e);
        uint32_t drive = 0;
        for (uint32_t i = 0; i < 20000 || audio.blocks.load(std::memory_order_relaxed) < 500; ++i) {
            insist([&] { return e.setPluginParameter(int32_t(records[i & 1]), 0, 0.5 + 0.5 * double(i % 2)); });
            if (i % 50 == 0) e.update();
            if (i % 500 == 0) {
                PluginLoad loads[4];
                EXPECT_LE(e.pluginLoads(loads, 4), 2u);
                bool present = false;
                EXPECT_EQ(e.pluginDeviceState(int32_t(pluginNodes[0]), &present), 0);
                EXPECT_TRUE(present);
                EXPECT_NE(e.pluginInstance(int32_t(pluginNodes[1])), nullptr);
                e.savePluginStates();
            }
            if (i % 2000 == 1) {
                // A structural edit: the new graph borrows the plugin that plays.
                if (drive) {
                    song.d.put(kRecordPatchNode, drive, nullptr, nullptr, nullptr, UINT32_MAX);
                    drive = 0;
                } else {
                    PatchNode n;
                    initPatchNode(&n, kDeviceDrive);
                    n.id = drive = song.d.takeNextId();
                    n.owner = owners[0];
                    putRow(&song.d, kRecordPatchNode, n);
                }
            }
            if (i % 3000 == 2) {
                // The song's state changes: the plugin gets it on the UI thread.
                const uint8_t next[] = {uint8_t(i), 7};
                setPluginInstanceState(&song.d.plugins, records[i & 1], next, 2, nullptr, 0, 0);
            }
        }
        audio.join();
        EXPECT_TRUE(audio.finite.load());
        e.update();
        EXPECT_EQ(host.created, 2u);  // carried over, never reloaded
        e.destroy();
    }
    EXPECT_EQ(host.destroyed, host.created);
    EXPECT_EQ(counting.live.load(), 0);
    pluginHostSet(nullptr);
    resetPluginGuardForTest(true);
}

}  // namespace
}  // namespace kv
