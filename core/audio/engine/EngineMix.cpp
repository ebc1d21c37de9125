#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/instruments/device/InstrumentDevice.h"

// The direct path from the instruments to the output: every instrument's
// whole output and the click, summed. The per-channel device graphs, buses
// and master of the full mix replace this function; the transport and the
// block rendering call only it. Never allocates, locks or waits.

namespace kv {

namespace {

void raisePeak(std::atomic<float>& cell, float v) {
    float seen = cell.load(std::memory_order_relaxed);
    while (v > seen && !cell.compare_exchange_weak(seen, v, std::memory_order_relaxed)) {
    }
}

}  // namespace

void AudioEngine::mixChunk(float* out, uint32_t frames) {
    while (frames > 0) {
        const uint32_t n = std::min(frames, blockSize);
        std::memset(out, 0, 2 * uint64_t(n) * sizeof(float));
        for (uint32_t s = 0; s < kInstrumentPlaces; ++s) {
            InstrumentDevice* d = instruments[s];
            if (!d) continue;
            d->render(d->self, instrumentScratch, n);
            for (uint32_t i = 0; i < 2 * n; ++i) out[i] += instrumentScratch[i];
        }
        click.render(out, n);
        float left = 0.0f, right = 0.0f;
        for (uint32_t i = 0; i < n; ++i) {
            left = std::max(left, std::fabs(out[2 * i]));
            right = std::max(right, std::fabs(out[2 * i + 1]));
        }
        raisePeak(masterPeak[0], left);
        raisePeak(masterPeak[1], right);
        out += 2 * uint64_t(n);
        frames -= n;
    }
}

}  // namespace kv
