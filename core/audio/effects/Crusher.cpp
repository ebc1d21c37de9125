#include "core/audio/effects/Crusher.h"

#include <cmath>

#include "core/audio/effects/EffectParams.h"
#include "core/model/DeviceKinds.h"

namespace kv {

Processor* Crusher::create(Allocator* allocator, double sampleRate, const float* params) {
    Crusher* c = allocEffect<Crusher>(allocator, float(sampleRate));
    if (!c) return nullptr;
    sanitizeEffectParams(kDeviceCrusher, params, c->params, 4);
    c->phase = 1;
    fillEffectHeader(c, kDeviceCrusher);
    return &c->header;
}

void Crusher::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* c = static_cast<Crusher*>(self);
    const float levels = std::exp2(c->params[0] - 1);
    const float step = c->params[1] / c->header.sampleRate;
    const float g = std::pow(10.0f, c->params[2] / 20);
    const float compensation = g > 1 ? 1 / std::sqrt(g) : 1.0f;
    const float wet = c->params[3] / 100;
    const uint32_t used = channels < 2 ? channels : 2;
    for (uint32_t i = 0; i < frames; ++i) {
        c->phase += step;
        const bool take = c->phase >= 1;
        if (take) c->phase -= std::floor(c->phase);
        for (uint32_t ch = 0; ch < used; ++ch) {
            const float x = buffers[ch][i];
            if (take) {
                const float driven = std::fmin(std::fmax(g * x, -1.0f), 1.0f);
                c->held[ch] = std::floor(driven * levels + 0.5f) / levels * compensation;
            }
            buffers[ch][i] = x + (c->held[ch] - x) * wet;
        }
    }
}

void Crusher::setParam(void* self, uint32_t index, float value) {
    auto* c = static_cast<Crusher*>(self);
    storeEffectParam(kDeviceCrusher, c->params, 4, index, value);
}

void Crusher::reset(void* self) {
    auto* c = static_cast<Crusher*>(self);
    c->held[0] = c->held[1] = 0;
    c->phase = 1;
}

void Crusher::destroy(void* self) { freeEffect(static_cast<Crusher*>(self)); }

}  // namespace kv
