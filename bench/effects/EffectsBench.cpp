// Cost of one 128-frame stereo block at 48 kHz per built-in effect, with the
// share of the block's deadline (128 / 48000 s = 2.67 ms) it takes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/audio/effects/ImpulseDevice.h"
#include "core/audio/effects/Processor.h"
#include "core/audio/effects/SoundBank.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Patch.h"
#include "core/model/SoundRecords.h"

namespace {

constexpr uint32_t kFrames = 128;
constexpr double kRate = 48000;

// Settings that make every stage of the kind work.
void busySettings(kv::PatchNode* row) {
    switch (row->kind) {
        case kv::kDeviceEq: {
            const float p[12] = {80, 150, 4, 700, -6, 2, 3000, 3, 1, 9000, -3, 12000};
            for (int i = 0; i < 12; ++i) row->params[i] = p[i];
            break;
        }
        case kv::kDeviceClipper: row->params[0] = 12; row->params[2] = 50; break;
        case kv::kDeviceWah: row->params[1] = 1; break;                              // auto mode
        case kv::kDevicePhaser: row->params[5] = 3; break;                           // 12 stages
        case kv::kDeviceTremolo: row->params[0] = 1; break;                          // auto-pan
        case kv::kDeviceAutoFilter: row->params[3] = 50; row->params[8] = 50; break;  // drive, envelope
        case kv::kDeviceWidener: row->params[2] = 10; break;                         // Haas delay
        case kv::kDeviceHall: row->params[5] = 50; break;                            // shimmer
        case kv::kDeviceTape: row->params[4] = 120; break;                           // clean lows
        case kv::kDeviceDuck: row->params[0] = 1; break;                             // key track 1
        case kv::kDeviceAmp:
            // High Gain with boost, gate and ribbon; a miked cabinet unless the case asks for a filter one.
            row->params[0] = 3;
            row->params[7] = 1;
            row->params[8] = -70;
            row->params[9] = 5;
            row->params[20] = 30;
            break;
        default: break;
    }
}

// Times `block` on a fresh copy of the input each iteration (the copy costs a
// few nanoseconds) and reports the time per block as a percentage of the
// block's duration.
template <typename Block>
void timeBlocks(benchmark::State& state, const std::vector<float>& left, const std::vector<float>& right,
                const Block& block) {
    std::vector<float> l(kFrames), r(kFrames);
    float* bufs[2] = {l.data(), r.data()};
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::copy(left.begin(), left.end(), l.begin());
        std::copy(right.begin(), right.end(), r.begin());
        block(bufs);
        benchmark::DoNotOptimize(l.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perBlock = seconds / double(std::max<int64_t>(1, int64_t(state.iterations())));
    state.counters["deadline_percent"] = 100.0 * perBlock / (kFrames / kRate);
}

void effectBlock(benchmark::State& state) {
    const uint32_t kind = uint32_t(state.range(0));
    kv::PatchNode row;
    kv::initPatchNode(&row, kind);
    busySettings(&row);
    if (state.range(1) >= 0) row.params[9] = float(state.range(1));  // amp cabinet
    kv::Processor* p = kv::createProcessor(nullptr, kRate, row);
    if (!p) {
        state.SkipWithError("no processor for this kind");
        return;
    }
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> left(kFrames), right(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) {
        left[i] = d(rng);
        right[i] = d(rng);
    }
    timeBlocks(state, left, right, [&](float** bufs) {
        // A key note each block keeps the duck's envelope moving.
        if (p->keyNote) p->keyNote(p->self, 1, 7, 1.0f);
        p->process(p->self, bufs, 2, kFrames);
    });
    state.SetLabel(state.range(1) >= 0 ? std::string("amp, cabinet ") + std::to_string(state.range(1))
                                       : std::string(kv::deviceKindInfo(kind)->name));
    p->destroy(p->self);
}

// A whole guitar chain: amp with a miked cabinet, a two-second room response
// in the Impulse Response device, the hall and the delay, one block through
// each in turn.
void guitarChain(benchmark::State& state) {
    std::vector<kv::Processor*> chain;
    for (uint32_t kind : {kv::kDeviceAmp, kv::kDeviceHall, kv::kDeviceDelay}) {
        kv::PatchNode row;
        kv::initPatchNode(&row, kind);
        busySettings(&row);
        chain.push_back(kv::createProcessor(nullptr, kRate, row));
    }
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> response(size_t(2 * kRate));
    for (size_t i = 0; i < response.size(); ++i) response[i] = d(rng) * float(std::exp(-3.0 * double(i) / kRate));
    kv::ImpulseRecord record{};
    record.id = 1;
    record.samples = response.data();
    record.frames = uint32_t(response.size());
    record.rate = kRate;
    chain.insert(chain.begin() + 1, kv::ImpulseDevice::create(nullptr, kRate, nullptr, &record));
    for (kv::Processor* p : chain)
        if (!p) {
            state.SkipWithError("a processor of the chain could not be made");
            return;
        }
    std::vector<float> left(kFrames), right(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) {
        left[i] = 0.5f * d(rng);
        right[i] = 0.5f * d(rng);
    }
    timeBlocks(state, left, right, [&](float** bufs) {
        for (kv::Processor* p : chain) p->process(p->self, bufs, 2, kFrames);
    });
    state.SetLabel("amp with miked cabinet, 2 s impulse response, hall, delay");
    for (kv::Processor* p : chain) p->destroy(p->self);
}

}  // namespace

BENCHMARK(guitarChain);

// Second argument: the amp's cabinet (3 a filter cabinet, 5 a miked one, 0 none); -1 for the other kinds.
BENCHMARK(effectBlock)
    ->Args({kv::kDeviceDrive, -1})
    ->Args({kv::kDeviceDelay, -1})
    ->Args({kv::kDeviceChorus, -1})
    ->Args({kv::kDeviceEq, -1})
    ->Args({kv::kDeviceClipper, -1})
    ->Args({kv::kDeviceReverb, -1})
    ->Args({kv::kDeviceCompressor, -1})
    ->Args({kv::kDeviceWah, -1})
    ->Args({kv::kDevicePhaser, -1})
    ->Args({kv::kDeviceFlanger, -1})
    ->Args({kv::kDeviceCrusher, -1})
    ->Args({kv::kDeviceTremolo, -1})
    ->Args({kv::kDeviceAutoFilter, -1})
    ->Args({kv::kDeviceWidener, -1})
    ->Args({kv::kDeviceHall, -1})
    ->Args({kv::kDeviceDuck, -1})
    ->Args({kv::kDeviceDynEq, -1})
    ->Args({kv::kDeviceTape, -1})
    ->Args({kv::kDeviceVinyl, -1})
    ->Args({kv::kDeviceAmp, 0})
    ->Args({kv::kDeviceAmp, 3})
    ->Args({kv::kDeviceAmp, 5});
BENCHMARK_MAIN();
