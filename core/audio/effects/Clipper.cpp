#include "core/audio/effects/Clipper.h"

#include <cmath>
#include <cstring>

#include "core/audio/effects/EffectParams.h"
#include "core/model/DeviceKinds.h"

namespace kv {
namespace {

void computeGains(Clipper* c) {
    c->driveGain = float(std::pow(10.0, c->params[0] / 20.0));
    c->ceilingGain = float(std::pow(10.0, c->params[1] / 20.0));
    // A knee of 100 % starts the curve 9 dB below the ceiling.
    c->kneeStart = float(c->ceilingGain * std::pow(10.0, -9.0 * c->params[2] / 100.0 / 20.0));
}

}  // namespace

Processor* Clipper::create(Allocator* allocator, double sampleRate, const float* params) {
    Clipper* c = allocEffect<Clipper>(allocator, float(sampleRate <= 1000 ? 48000 : sampleRate));
    if (!c) return nullptr;
    sanitizeEffectParams(kDeviceClipper, params, c->params, 3);
    computeGains(c);
    Oversampler::init(&c->oversamplers[0]);
    Oversampler::init(&c->oversamplers[1]);
    c->header.kind = kDeviceClipper;
    c->header.latency = kLatency;
    c->header.process = process;
    c->header.setParam = setParam;
    c->header.reset = reset;
    c->header.destroy = destroy;
    return &c->header;
}

void Clipper::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* c = static_cast<Clipper*>(self);
    const uint32_t n = channels < 2 ? channels : 2;
    if (n == 0) return;
    const float knee = c->kneeStart, ceiling = c->ceilingGain, span = ceiling - knee;
    for (uint32_t f = 0; f < frames; ++f) {
        const uint32_t i = c->ringIndex;
        for (uint32_t ch = 0; ch < n; ++ch) {
            const float x = buffers[ch][f] * c->driveGain;
            c->rings[ch][i] = x;
            float u[4], d[4];
            Oversampler::up(&c->oversamplers[ch], x, u);
            for (int k = 0; k < 4; ++k) {
                const float a = std::fabs(u[k]);
                float clipped = u[k];
                if (a > knee) {
                    const float m = span >= 1e-9f ? knee + span * std::tanh((a - knee) / span) : ceiling;
                    clipped = std::copysign(m, u[k]);
                }
                d[k] = clipped - u[k];
            }
            buffers[ch][f] = Oversampler::down(&c->oversamplers[ch], d) + c->rings[ch][(i + 33) & 63];
        }
        c->ringIndex = (i + 1) & 63;
    }
}

void Clipper::setParam(void* self, uint32_t index, float value) {
    auto* c = static_cast<Clipper*>(self);
    if (index > 2) return;
    c->params[index] = value;
    for (uint32_t k = 0; k < 3; ++k) c->params[k] = sanitizeEffectParam(kDeviceClipper, k, c->params[k]);
    computeGains(c);
}

void Clipper::reset(void* self) {
    auto* c = static_cast<Clipper*>(self);
    Oversampler::reset(&c->oversamplers[0]);
    Oversampler::reset(&c->oversamplers[1]);
    std::memset(c->rings, 0, sizeof c->rings);
    c->ringIndex = 0;
}

void Clipper::destroy(void* self) { freeEffect(static_cast<Clipper*>(self)); }

}  // namespace kv
