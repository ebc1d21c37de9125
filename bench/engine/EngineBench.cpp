// The song engine as the audio callback drives it: one 128-frame block at
// 48 kHz of a busy 16-track song (deadlineShare = block time / 2.67 ms, the
// goal is under 0.2), and a 3-minute song rendered offline (realtimeFactor =
// seconds of song per second of wall time). The "WithMix" block adds the mix
// path: an EQ and a compressor on every track, four guitars sending to a bus
// with a room reverb, and an EQ and a clipper on the master. The update is
// the UI thread's per-frame pass over that song when nothing changed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/performance/PerformanceTesting.h"
#include "core/model/Patch.h"
#include "core/model/SoundRecords.h"

namespace {

constexpr double kRate = 48000;

// Sixteen tracks of sixteenth notes for three minutes at 120 bpm: six guitars,
// four basses, three drum kits and three synths.
void busySong(kv::PerfSong& s) {
    constexpr int64_t kLength = 3 * 60 * 1920;
    for (int t = 0; t < 16; ++t) {
        uint32_t id;
        if (t < 6) id = s.strings(0);
        else if (t < 10) id = s.strings(3);
        else if (t < 13) id = s.drums();
        else {
            id = s.strings(0);
            kv::Track row = s.trackRow(id);
            row.flags |= kv::kTrackSynth;
            s.setTrack(row);
        }
        const uint32_t c = s.clip(id, kLength);
        for (int64_t tick = 0; tick < kLength; tick += 240) {
            const bool drum = t >= 10 && t < 13;
            s.fretted(c, tick, 200, uint8_t(tick / 240 % (drum ? 3 : 4)), int8_t(drum ? 0 : (tick / 240 + t) % 12));
        }
    }
}

void chain(kv::PerfSong& s, uint32_t owner, std::initializer_list<uint32_t> kinds) {
    auto node = [&](uint32_t kind) {
        kv::PatchNode n;
        kv::initPatchNode(&n, kind);
        n.id = s.d.takeNextId();
        n.owner = owner;
        kv::putRow(&s.d, kv::kRecordPatchNode, n);
        return n.id;
    };
    auto wire = [&](uint32_t from, uint32_t to) {
        kv::PatchWire w{s.d.takeNextId(), owner, from, to, 0, 0, {}};
        kv::putRow(&s.d, kv::kRecordPatchWire, w);
    };
    uint32_t last = node(kv::kDeviceSource);
    for (uint32_t k : kinds) {
        const uint32_t n = node(k);
        wire(last, n);
        last = n;
    }
    wire(last, node(kv::kDeviceOutput));
}

void mixPath(kv::PerfSong& s) {
    for (uint32_t i = 0; i < 16; ++i) chain(s, s.d.tracks[i].id, {kv::kDeviceEq, kv::kDeviceCompressor});
    kv::Bus bus{};
    bus.id = s.d.takeNextId();
    std::snprintf(bus.name, sizeof bus.name, "Room");
    bus.volume = 90;
    kv::putRow(&s.d, kv::kRecordBus, bus);
    chain(s, bus.id, {kv::kDeviceReverb});
    for (uint32_t i = 0; i < 4; ++i) {
        kv::Send send{s.d.takeNextId(), s.d.tracks[i].id, bus.id, 70, {}};
        kv::putRow(&s.d, kv::kRecordSend, send);
    }
    chain(s, 0, {kv::kDeviceEq, kv::kDeviceClipper});
}

struct Rig {
    kv::PerfSong song;
    kv::AudioEngine engine;
    explicit Rig(uint32_t block, bool withMix = false) {
        busySong(song);
        if (withMix) mixPath(song);
        engine.init(&song.d, nullptr, kRate, block);
        engine.update();
        engine.seek(0.0);
    }
    ~Rig() { engine.destroy(); }
};

void BM_EngineBlock(benchmark::State& state) {
    Rig rig(128, state.range(0) != 0);
    std::vector<float> out(2 * 128);
    uint64_t frame = 0;
    for (auto _ : state) {
        rig.engine.render(out.data(), 128, double(frame) / kRate);
        frame += 128;
        if (frame > uint64_t(170 * kRate)) {  // stay inside the busy song
            rig.engine.seek(0.0);
            frame = 0;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["deadlineShare"] = benchmark::Counter(
        double(state.iterations()) * (128.0 / kRate), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineBlock)->Unit(benchmark::kMicrosecond)->ArgName("WithMix")->Arg(0)->Arg(1);

// The once-a-frame update of the UI thread when nothing changed: the song's
// fingerprint, the 25 graph fingerprints and the node parameter comparisons.
void BM_EngineUpdateUnchanged(benchmark::State& state) {
    Rig rig(128, true);
    std::vector<float> out(2 * 128);
    rig.engine.render(out.data(), 128, 0.0);
    rig.engine.update();
    for (auto _ : state) rig.engine.update();
}
BENCHMARK(BM_EngineUpdateUnchanged)->Unit(benchmark::kMicrosecond);

void BM_EngineOffline3Minutes(benchmark::State& state) {
    for (auto _ : state) {
        Rig rig(512);
        std::vector<float> out(2 * 512);
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t frame = 0; frame < uint64_t(180 * kRate); frame += 512)
            rig.engine.render(out.data(), 512, double(frame) / kRate);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["realtimeFactor"] = 180.0 / wall;
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EngineOffline3Minutes)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
