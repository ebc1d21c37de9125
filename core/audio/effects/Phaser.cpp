#include <cmath>

#include "core/audio/effects/EffectParams.h"
#include "core/audio/effects/Modulation.h"
#include "core/model/DeviceKinds.h"

namespace kv {
namespace {

constexpr uint32_t kStages[4] = {4, 6, 8, 12};

}  // namespace

Processor* Phaser::create(Allocator* allocator, double sampleRate, const float* params) {
    Phaser* p = allocEffect<Phaser>(allocator, float(sampleRate));
    if (!p) return nullptr;
    sanitizeEffectParams(kDevicePhaser, params, p->params, 8);
    fillEffectHeader(p, kDevicePhaser);
    return &p->header;
}

void Phaser::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* p = static_cast<Phaser*>(self);
    if (channels == 0) return;
    const float rate = p->header.sampleRate;
    const double step = syncedLfoIncrement(&p->lfo, p->header.transport, p->params[1], p->params[0], rate);
    const uint32_t n = kStages[uint32_t(p->params[5]) & 3];
    const float d = p->params[2] / 100 * 2, k = p->params[4] / 100 * 0.9f;
    const float offset = p->params[6] / 100 * 0.5f, wet = p->params[7] / 100;
    const float center = p->params[3], top = 0.45f * rate;
    const uint32_t used = channels < 2 ? channels : 2;
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint32_t ch = 0; ch < used; ++ch) {
            const float phase = float(p->lfo.phase) + (ch ? offset : 0.0f);
            float f = center * std::exp2(d * std::sin(2 * float(M_PI) * phase));
            if (f > top) f = top;
            const float t = std::tan(float(M_PI) * f / rate);
            const float a = (t - 1) / (t + 1);
            const float in = buffers[ch][i];
            float x = in + p->feedbackSample[ch] * k;
            float* s = p->allpass[ch];
            for (uint32_t st = 0; st < n; ++st) {
                const float y = a * x + s[st];
                s[st] = x - a * y;
                x = y;
            }
            p->feedbackSample[ch] = x;
            buffers[ch][i] = in + (x - in) * wet;
        }
        advanceSyncedLfo(&p->lfo, step);
    }
    for (uint32_t ch = 0; ch < 2; ++ch) {
        for (float& s : p->allpass[ch])
            if (std::fabs(s) < 1e-20f) s = 0;
        if (std::fabs(p->feedbackSample[ch]) < 1e-20f) p->feedbackSample[ch] = 0;
    }
}

void Phaser::setParam(void* self, uint32_t index, float value) {
    auto* p = static_cast<Phaser*>(self);
    storeEffectParam(kDevicePhaser, p->params, 8, index, value);
}

void Phaser::reset(void* self) {
    auto* p = static_cast<Phaser*>(self);
    p->lfo.phase = 0;
    for (auto& ch : p->allpass)
        for (float& s : ch) s = 0;
    p->feedbackSample[0] = p->feedbackSample[1] = 0;
}

void Phaser::destroy(void* self) { freeEffect(static_cast<Phaser*>(self)); }

}  // namespace kv
