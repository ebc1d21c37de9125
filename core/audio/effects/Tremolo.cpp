#include <cmath>

#include "core/audio/effects/EffectParams.h"
#include "core/audio/effects/Modulation.h"
#include "core/model/DeviceKinds.h"

namespace kv {
namespace {

// Sine, Triangle, Square, Ramp (falling) as LFO shape codes.
constexpr uint32_t kShapeCodes[4] = {0, 1, 4, 3};

}  // namespace

Processor* Tremolo::create(Allocator* allocator, double sampleRate, const float* params) {
    Tremolo* t = allocEffect<Tremolo>(allocator, float(sampleRate));
    if (!t) return nullptr;
    sanitizeEffectParams(kDeviceTremolo, params, t->params, 5);
    fillEffectHeader(t, kDeviceTremolo);
    return &t->header;
}

void Tremolo::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* t = static_cast<Tremolo*>(self);
    if (channels == 0) return;
    const float rate = t->header.sampleRate;
    const double step = syncedLfoIncrement(&t->lfo, t->header.transport, t->params[2], t->params[1], rate);
    const float c = std::exp(-1.0f / (0.002f * rate)), d = t->params[3] / 100;
    const uint32_t shape = kShapeCodes[uint32_t(t->params[4]) & 3];
    const bool pan = t->params[0] >= 0.5f && channels >= 2;
    const uint32_t used = channels < 2 ? channels : 2;
    for (uint32_t i = 0; i < frames; ++i) {
        t->smoothed += (syncedLfoValue(t->lfo, shape) - t->smoothed) * (1 - c);
        const float v = t->smoothed;
        if (pan) {
            const float theta = (v * d + 1) * float(M_PI) / 4;
            const float l = buffers[0][i], r = buffers[1][i], m = (l + r) / 2;
            buffers[0][i] = std::cos(theta) * m * 1.4142135f + (l - m);
            buffers[1][i] = std::sin(theta) * m * 1.4142135f + (r - m);
        } else {
            const float gain = 1 - d * (0.5f - 0.5f * v);
            for (uint32_t ch = 0; ch < used; ++ch) buffers[ch][i] *= gain;
        }
        advanceSyncedLfo(&t->lfo, step);
    }
}

void Tremolo::setParam(void* self, uint32_t index, float value) {
    auto* t = static_cast<Tremolo*>(self);
    storeEffectParam(kDeviceTremolo, t->params, 5, index, value);
}

void Tremolo::reset(void* self) {
    auto* t = static_cast<Tremolo*>(self);
    t->lfo.phase = 0;
    t->smoothed = 0;
}

void Tremolo::destroy(void* self) { freeEffect(static_cast<Tremolo*>(self)); }

}  // namespace kv
