#include "core/audio/effects/Wah.h"

#include <cmath>

#include "core/audio/effects/EffectParams.h"
#include "core/model/DeviceKinds.h"

namespace kv {

Processor* Wah::create(Allocator* allocator, double sampleRate, const float* params) {
    Wah* w = allocEffect<Wah>(allocator, float(sampleRate));
    if (!w) return nullptr;
    sanitizeEffectParams(kDeviceWah, params, w->params, 6);
    w->position = w->params[0] / 100;
    fillEffectHeader(w, kDeviceWah);
    return &w->header;
}

// One power and one tangent per sample and channel.
void Wah::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* w = static_cast<Wah*>(self);
    const float sr = w->header.sampleRate;
    const float k = 1 / w->params[3];
    const float smooth = std::exp(-1 / (0.012f * sr)), attack = std::exp(-1 / (0.004f * sr));
    const float release = std::exp(-1 / (0.15f * sr));
    const float sens = w->params[2] / 100 * 5, base = 0.25f * w->params[0] / 100;
    const float low = w->params[4], ratio = w->params[5] / w->params[4], bandGain = 1.6f * k;
    const bool autoMode = w->params[1] >= 0.5f;
    const float top = 0.45f * sr;
    const uint32_t used = channels < 2 ? channels : 2;
    float end = w->position;
    for (uint32_t ch = 0; ch < used && frames > 0; ++ch) {
        float t = w->position, e = w->envelope[ch];
        float* ic = w->ic[ch];
        float* x = buffers[ch];
        for (uint32_t i = 0; i < frames; ++i) {
            const float a = std::fabs(x[i]);
            e += (a - e) * (1 - (a > e ? attack : release));
            float target = autoMode ? e * sens + base : w->params[0] / 100;
            target = std::fmin(std::fmax(target, 0.0f), 1.0f);
            t += (target - t) * (1 - smooth);
            const float f = std::fmin(low * std::pow(ratio, t), top);
            const float g = std::tan(float(M_PI) * f / sr);
            const float a1 = 1 / (1 + g * (g + k)), a2 = g * a1, a3 = g * a2;
            const float d = x[i] - ic[1];
            const float band = a1 * ic[0] + a2 * d;
            const float lowOut = ic[1] + a2 * ic[0] + a3 * d;
            ic[0] = 2 * band - ic[0];
            ic[1] = 2 * lowOut - ic[1];
            x[i] = 0.18f * lowOut + bandGain * band;
        }
        w->envelope[ch] = e;
        end = t;
    }
    w->position = end;
    for (auto& c : w->ic)
        for (float& s : c)
            if (std::fabs(s) < 1e-20f) s = 0;
}

void Wah::setParam(void* self, uint32_t index, float value) {
    auto* w = static_cast<Wah*>(self);
    storeEffectParam(kDeviceWah, w->params, 6, index, value);
}

void Wah::reset(void* self) {
    auto* w = static_cast<Wah*>(self);
    for (auto& c : w->ic) c[0] = c[1] = 0;
    w->envelope[0] = w->envelope[1] = 0;
    w->position = w->params[0] / 100;
}

void Wah::destroy(void* self) { freeEffect(static_cast<Wah*>(self)); }

}  // namespace kv
