#include <cmath>

#include "core/audio/effects/EffectParams.h"
#include "core/audio/effects/Modulation.h"
#include "core/model/DeviceKinds.h"

namespace kv {
namespace {

enum FilterType : uint32_t { kLow12, kLow24, kBand, kHigh, kNotch };

// One trapezoidal state-variable step; answers low and band.
inline void svfStep(float* ic, float g, float k, float x, float* low, float* band) {
    const float a1 = 1 / (1 + g * (g + k)), a2 = g * a1, a3 = g * a2;
    const float h = x - ic[1];
    *band = a1 * ic[0] + a2 * h;
    *low = ic[1] + a2 * ic[0] + a3 * h;
    ic[0] = 2 * *band - ic[0];
    ic[1] = 2 * *low - ic[1];
}

}  // namespace

Processor* AutoFilter::create(Allocator* allocator, double sampleRate, const float* params) {
    AutoFilter* f = allocEffect<AutoFilter>(allocator, float(sampleRate));
    if (!f) return nullptr;
    sanitizeEffectParams(kDeviceAutoFilter, params, f->params, 9);
    f->lfo.randomState = 20983;
    fillEffectHeader(f, kDeviceAutoFilter);
    return &f->header;
}

void AutoFilter::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* f = static_cast<AutoFilter*>(self);
    if (channels == 0) return;
    const float rate = f->header.sampleRate;
    const double step = syncedLfoIncrement(&f->lfo, f->header.transport, f->params[6], f->params[5], rate);
    const uint32_t type = uint32_t(f->params[0]), shape = uint32_t(f->params[7]);
    const float k = 2 - 1.94f * f->params[2] / 100, u = 1 + 5 * f->params[3] / 100;
    const float tanhU = std::tanh(u);
    const float E = f->params[8] / 100 * 4, W = f->params[4] * 0.5f;
    const float ca = std::exp(-1.0f / (0.005f * rate)), cr = std::exp(-1.0f / (0.12f * rate));
    const uint32_t used = channels < 2 ? channels : 2;
    for (uint32_t i = 0; i < frames; ++i) {
        float a = 0;
        for (uint32_t ch = 0; ch < used; ++ch) a = std::fmax(a, std::fabs(buffers[ch][i]));
        f->envelope += (a - f->envelope) * (1 - (f->envelope < a ? ca : cr));
        if (f->frameCounter == 0) {
            for (auto& ch : f->stages)
                for (auto& st : ch)
                    for (float& s : st)
                        if (std::fabs(s) < 1e-20f) s = 0;
            float F = f->params[1] * std::exp2(f->envelope * E + syncedLfoValue(f->lfo, shape) * W);
            if (F < 20)
                F = 20;
            else if (F > 0.45f * rate)
                F = 0.45f * rate;
            f->g = std::tan(float(M_PI) * F / rate);
        }
        f->frameCounter = (f->frameCounter + 1) & 15;
        for (uint32_t ch = 0; ch < used; ++ch) {
            float x = buffers[ch][i];
            if (u > 1) x = std::tanh(u * x) / tanhU;
            float low, band;
            svfStep(f->stages[ch][0], f->g, k, x, &low, &band);
            float y;
            switch (type) {
                case kLow12: y = low; break;
                case kLow24: {
                    float low2, band2;
                    svfStep(f->stages[ch][1], f->g, 1.414f, low, &low2, &band2);
                    y = low2;
                    break;
                }
                case kBand: y = k * band; break;
                case kHigh: y = x - k * band - low; break;
                default: y = x - k * band; break;
            }
            buffers[ch][i] = y;
        }
        advanceSyncedLfo(&f->lfo, step);
    }
}

void AutoFilter::setParam(void* self, uint32_t index, float value) {
    auto* f = static_cast<AutoFilter*>(self);
    storeEffectParam(kDeviceAutoFilter, f->params, 9, index, value);
}

void AutoFilter::reset(void* self) {
    auto* f = static_cast<AutoFilter*>(self);
    f->lfo.phase = 0;
    for (auto& ch : f->stages)
        for (auto& st : ch) st[0] = st[1] = 0;
    f->envelope = 0;
    f->g = 0;
    f->frameCounter = 0;
}

void AutoFilter::destroy(void* self) { freeEffect(static_cast<AutoFilter*>(self)); }

}  // namespace kv
