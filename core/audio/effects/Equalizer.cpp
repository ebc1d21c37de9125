#include "core/audio/effects/Equalizer.h"

#include <cmath>

#include "core/audio/effects/EffectParams.h"
#include "core/model/DeviceKinds.h"

namespace kv {

void Equalizer::design(const float p[12], double rate, Biquad out[6]) {
    for (int k = 0; k < 6; ++k) {
        setFlat(&out[k]);
        out[k].z1 = out[k].z2 = 0;
    }
    if (p[0] > 20.5f) designHighPass(&out[0], p[0], rate, 1.414);
    designLowShelf(&out[1], p[1], rate, p[2]);
    designPeak(&out[2], p[3], rate, p[4], p[5]);
    designPeak(&out[3], p[6], rate, p[7], p[8]);
    designHighShelf(&out[4], p[9], rate, p[10]);
    if (p[11] < 19500.0f && p[11] < 0.45 * rate) designLowPass(&out[5], p[11], rate, 1.414);
}

namespace {

void redesign(Equalizer* eq) {
    Biquad fresh[6];
    Equalizer::design(eq->params, eq->header.sampleRate, fresh);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < 6; ++k) copyCoefficients(&eq->bands[ch][k], fresh[k]);
}

}  // namespace

Processor* Equalizer::create(Allocator* allocator, double sampleRate, const float* params) {
    Equalizer* eq = allocEffect<Equalizer>(allocator, float(sampleRate));
    if (!eq) return nullptr;
    sanitizeEffectParams(kDeviceEq, params, eq->params, 12);
    redesign(eq);
    eq->header.kind = kDeviceEq;
    eq->header.latency = 0;
    eq->header.process = process;
    eq->header.setParam = setParam;
    eq->header.reset = reset;
    eq->header.destroy = destroy;
    return &eq->header;
}

void Equalizer::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* eq = static_cast<Equalizer*>(self);
    const uint32_t n = channels < 2 ? channels : 2;
    for (uint32_t ch = 0; ch < n; ++ch) {
        float* x = buffers[ch];
        Biquad* b = eq->bands[ch];
        for (uint32_t i = 0; i < frames; ++i) {
            float v = x[i];
            for (int k = 0; k < 6; ++k) v = runBiquad(&b[k], v);
            x[i] = v;
        }
        flushTiny(b, 6);
    }
}

void Equalizer::setParam(void* self, uint32_t index, float value) {
    auto* eq = static_cast<Equalizer*>(self);
    if (index > 11) return;
    eq->params[index] = value;
    for (uint32_t k = 0; k < 12; ++k) eq->params[k] = sanitizeEffectParam(kDeviceEq, k, eq->params[k]);
    redesign(eq);
}

void Equalizer::reset(void* self) { clearState(static_cast<Equalizer*>(self)->bands[0], 12); }

void Equalizer::destroy(void* self) { freeEffect(static_cast<Equalizer*>(self)); }

float eqResponseDb(const float* params, float hz, double sampleRate) {
    float p[12];
    sanitizeEffectParams(kDeviceEq, params, p, 12);
    Biquad b[6];
    Equalizer::design(p, sampleRate, b);
    const double w = 2 * M_PI * double(hz) / sampleRate;
    double product = 1;
    for (int k = 0; k < 6; ++k) product *= biquadMagnitude(b[k], w);
    return float(20 * std::log10(product + 1e-12));
}

}  // namespace kv
