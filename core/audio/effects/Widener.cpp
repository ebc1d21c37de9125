#include "core/audio/effects/Widener.h"

#include <cmath>
#include <cstring>

#include "core/audio/effects/EffectParams.h"
#include "core/model/DeviceKinds.h"

namespace kv {
namespace {

void design(Widener* w) { designHighPass(&w->sideHighPass, w->params[1], w->header.sampleRate, 1.414); }

}  // namespace

Processor* Widener::create(Allocator* allocator, double sampleRate, const float* params) {
    Widener* w = allocEffect<Widener>(allocator, float(sampleRate));
    if (!w) return nullptr;
    sanitizeEffectParams(kDeviceWidener, params, w->params, 3);
    // The longest Haas delay, 30 ms, and a little more.
    const uint32_t length = uint32_t(0.032 * sampleRate) + 4;
    w->lineBlock = allocSamples(w->header.allocator, length);
    if (!w->lineBlock) {
        freeEffect(w);
        return nullptr;
    }
    w->line = {w->lineBlock, length, 0};
    design(w);
    fillEffectHeader(w, kDeviceWidener);
    return &w->header;
}

void Widener::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* w = static_cast<Widener*>(self);
    if (channels < 2) return;
    const float width = w->params[0] / 100;
    const double delay = double(w->params[2]) * 0.001 * double(w->header.sampleRate);
    const bool bassMono = w->params[1] > 20.5f;
    float* L = buffers[0];
    float* R = buffers[1];
    for (uint32_t i = 0; i < frames; ++i) {
        float r = R[i];
        if (delay > 0.5) {
            writeDelayLine(&w->line, r);
            r = readDelayLine(w->line, delay);
        }
        float side = (L[i] - r) / 2;
        if (bassMono) side = runBiquad(&w->sideHighPass, side);
        const float mid = (L[i] + r) / 2;
        L[i] = mid + side * width;
        R[i] = mid - side * width;
    }
    flushTiny(&w->sideHighPass, 1);
}

void Widener::setParam(void* self, uint32_t index, float value) {
    auto* w = static_cast<Widener*>(self);
    storeEffectParam(kDeviceWidener, w->params, 3, index, value);
    design(w);
}

void Widener::reset(void* self) {
    auto* w = static_cast<Widener*>(self);
    std::memset(w->lineBlock, 0, uint64_t(w->line.length) * sizeof(float));
    clearState(&w->sideHighPass, 1);
}

void Widener::destroy(void* self) {
    auto* w = static_cast<Widener*>(self);
    freeSamples(w->header.allocator, w->lineBlock, w->line.length);
    freeEffect(w);
}

}  // namespace kv
