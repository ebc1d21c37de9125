#include "core/audio/effects/Drive.h"

#include <cmath>

#include "core/audio/effects/EffectParams.h"
#include "core/model/DeviceKinds.h"

namespace kv {
namespace {

// Values are taken as given, but a value that is not a number would poison
// the filters for good, so it takes the table default.
float finiteOrDefault(float v, uint32_t index) {
    return std::isfinite(v) ? v : deviceKindInfo(kDeviceDrive)->params[index].defaultValue;
}

void design(Drive* d) {
    const double rate = d->header.sampleRate;
    Biquad* f = d->filters[0];
    designHighPass(&f[0], d->highpass, rate, 1.414);
    designLowPass(&f[1], d->lowpass, rate, 1.414);
    if (d->gain > 0)
        designLowPass(&f[2], 0.9 * d->lowpass, rate, 1.8);
    else
        setFlat(&f[2]);
    for (int k = 0; k < 3; ++k) copyCoefficients(&d->filters[1][k], f[k]);
}

}  // namespace

Processor* Drive::create(Allocator* allocator, double sampleRate, const float* params) {
    Drive* d = allocEffect<Drive>(allocator, float(sampleRate));
    if (!d) return nullptr;
    d->gain = finiteOrDefault(params ? params[0] : NAN, 0);
    d->highpass = finiteOrDefault(params ? params[1] : NAN, 1);
    d->lowpass = finiteOrDefault(params ? params[2] : NAN, 2);
    design(d);
    d->header.kind = kDeviceDrive;
    d->header.latency = 0;
    d->header.process = process;
    d->header.setParam = setParam;
    d->header.reset = reset;
    d->header.destroy = destroy;
    return &d->header;
}

void Drive::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* d = static_cast<Drive*>(self);
    const uint32_t n = channels < 2 ? channels : 2;
    const float gain = d->gain;
    const float norm = gain > 0 ? 0.35f / std::tanh(0.35f * gain) : 0.0f;
    for (uint32_t ch = 0; ch < n; ++ch) {
        float* x = buffers[ch];
        Biquad* f = d->filters[ch];
        for (uint32_t i = 0; i < frames; ++i) {
            float v = x[i];
            if (gain > 0) v = norm * std::tanh(gain * v);
            v = runBiquad(&f[0], v);
            v = runBiquad(&f[1], v);
            x[i] = runBiquad(&f[2], v);
        }
        flushTiny(f, 3);
    }
}

void Drive::setParam(void* self, uint32_t index, float value) {
    auto* d = static_cast<Drive*>(self);
    if (index > 2) return;
    value = finiteOrDefault(value, index);
    switch (index) {
        case 0: d->gain = value > 0 ? value : 0; break;
        case 1: d->highpass = value; break;
        case 2: d->lowpass = value; break;
        default: return;
    }
    design(d);
}

void Drive::reset(void* self) {
    auto* d = static_cast<Drive*>(self);
    clearState(d->filters[0], 6);
}

void Drive::destroy(void* self) { freeEffect(static_cast<Drive*>(self)); }

}  // namespace kv
