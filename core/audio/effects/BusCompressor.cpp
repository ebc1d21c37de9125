#include <cmath>

#include "core/audio/effects/Dynamics.h"
#include "core/audio/effects/EffectParams.h"
#include "core/model/DeviceKinds.h"

namespace kv {
namespace {

void derive(BusCompressor* c) {
    const float rate = c->header.sampleRate;
    c->threshold = c->params[0];
    c->slope = 1 - 1 / c->params[1];
    c->makeupGain = std::pow(10.0f, c->params[4] / 20);
    c->ceiling = std::pow(10.0f, c->params[5] / 20);
    c->attack = 1 - std::exp(-1 / (c->params[2] * 0.001f * rate));
    c->release = 1 - std::exp(-1 / (c->params[3] * 0.001f * rate));
    c->limiterRelease = 1 - std::exp(-1 / (0.06f * rate));
}

}  // namespace

Processor* BusCompressor::create(Allocator* allocator, double sampleRate, const float* params) {
    BusCompressor* c = allocEffect<BusCompressor>(allocator, float(sampleRate));
    if (!c) return nullptr;
    readSixParams(kDeviceCompressor, params, c->params);
    derive(c);
    c->limiterGain = 1;
    fillEffectHeader(c, kDeviceCompressor);
    c->header.reduction = reduction;
    return &c->header;
}

void BusCompressor::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* c = static_cast<BusCompressor*>(self);
    if (channels == 0) return;
    float* L = buffers[0];
    float* R = channels >= 2 ? buffers[1] : buffers[0];
    for (uint32_t i = 0; i < frames; ++i) {
        const float l = L[i], r = R[i];
        const float peak = std::fmax(std::fabs(l), std::fabs(r));
        const float over = 20 * std::log10(peak + 1e-9f) - c->threshold;
        float target = 0;
        if (over >= 3)
            target = c->slope * over;
        else if (over > -3)
            target = c->slope * (over + 3) * (over + 3) / 12;
        c->reductionDb += (target - c->reductionDb) * (target > c->reductionDb ? c->attack : c->release);
        const float gain = std::pow(10.0f, -c->reductionDb / 20) * c->makeupGain;
        const float out = std::fmax(std::fabs(l * gain), std::fabs(r * gain));
        if (out * c->limiterGain > c->ceiling)
            c->limiterGain = c->ceiling / out;
        else
            c->limiterGain += (1 - c->limiterGain) * c->limiterRelease;
        L[i] = l * gain * c->limiterGain;
        if (channels >= 2) R[i] = r * gain * c->limiterGain;
    }
}

void BusCompressor::setParam(void* self, uint32_t index, float value) {
    auto* c = static_cast<BusCompressor*>(self);
    if (index > 5 || !std::isfinite(value)) return;
    c->params[index] = clampEffectParam(kDeviceCompressor, index, value);
    derive(c);
}

void BusCompressor::reset(void* self) {
    auto* c = static_cast<BusCompressor*>(self);
    c->reductionDb = 0;
    c->limiterGain = 1;
}

void BusCompressor::destroy(void* self) { freeEffect(static_cast<BusCompressor*>(self)); }

float BusCompressor::reduction(void* self) { return static_cast<BusCompressor*>(self)->reductionDb; }

}  // namespace kv
