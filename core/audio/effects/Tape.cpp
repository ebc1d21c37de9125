#include "core/audio/effects/Tape.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/audio/effects/EffectParams.h"
#include "core/model/DeviceKinds.h"

namespace kv {
namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kBias = 0.12f, kBiasSlope = 0.985737144947052f;
// tanh 0.12 (0.11942729) as the run-time tanh rounds it (the compiler's
// folding may differ by an ulp), so that silence comes out as exact zeros
// rather than a DC offset of a few 1e-9.
float runtimeTanhBias() {
    volatile float bias = kBias;
    return std::tanh(bias);
}

void design(Tape* t) {
    const double rate = t->header.sampleRate;
    t->drive.target = t->params[0];
    t->wow.target = t->params[1] / 100;
    t->flutter.target = t->params[2] / 100;
    t->mix.target = t->params[5] / 100;
    designMediaTone(t->tone, &t->toneActive, t->params[3], rate, 1.2);
    const float lows = t->params[4];
    const bool split = lows > 20.5f;
    for (uint32_t ch = 0; ch < 2; ++ch) {
        for (uint32_t k = 0; k < 2; ++k) {
            designLowPass(&t->lowPasses[ch][k], lows, rate, 1.4142135);
            designHighPass(&t->highPasses[ch][k], lows, rate, 1.4142135);
        }
        if (!split || !t->splitActive) {
            clearState(t->lowPasses[ch], 2);
            clearState(t->highPasses[ch], 2);
        }
    }
    t->splitActive = split;
}

void settle(Tape* t) {
    for (Smoothed* s : {&t->drive, &t->wow, &t->flutter, &t->mix}) s->current = s->target;
}

}  // namespace

void designMediaTone(Biquad tone[2], bool* active, float hz, double rate, double divisor) {
    *active = hz < 19999 && hz < 0.45 * rate;
    for (uint32_t ch = 0; ch < 2; ++ch) {
        if (*active) {
            designLowPass(&tone[ch], hz, rate, divisor);
        } else {
            setFlat(&tone[ch]);
            clearState(&tone[ch], 1);
        }
    }
}

Processor* Tape::create(Allocator* allocator, double sampleRate, const float* params) {
    Tape* t = allocEffect<Tape>(allocator, float(mediaRate(sampleRate)));
    if (!t) return nullptr;
    sanitizeEffectParams(kDeviceTape, params, t->params, 6);
    t->tanhBias = runtimeTanhBias();
    design(t);
    settle(t);
    fillEffectHeader(t, kDeviceTape);
    return &t->header;
}

void Tape::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* t = static_cast<Tape*>(self);
    if (channels == 0) return;
    const uint32_t used = channels < 2 ? channels : 2;
    const float rate = t->header.sampleRate;
    const float a = std::exp(-1.0f / (0.02f * rate));
    for (uint32_t i = 0; i < frames; ++i) {
        smoothStep(&t->drive, a);
        smoothStep(&t->wow, a);
        smoothStep(&t->flutter, a);
        smoothStep(&t->mix, a);
        const float wow = t->wow.current, flutter = t->flutter.current, mix = t->mix.current;
        float d = 0;
        if (wow > 0 || flutter > 0) {
            d = (1 - std::cos(t->phaseFlutter)) * flutter * rate * 0.000073f * 0.5f +
                (1 - (0.7f * std::cos(t->phaseWow1) + 0.3f * std::cos(t->phaseWow2))) * wow * rate * 0.0025f * 0.5f;
            t->phaseWow1 += 2.7017698f / rate;
            t->phaseWow2 += 4.4610615f / rate;
            t->phaseFlutter += 40.840706f / rate;
            if (t->phaseWow1 > kTwoPi) t->phaseWow1 -= kTwoPi;
            if (t->phaseWow2 > kTwoPi) t->phaseWow2 -= kTwoPi;
            if (t->phaseFlutter > kTwoPi) t->phaseFlutter -= kTwoPi;
        }
        const float g = std::pow(10.0f, t->drive.current / 20);
        const float blend = std::fmin(t->drive.current / 3, 1.0f);
        const float n = 1 / (std::sqrt(g) * kBiasSlope);
        for (uint32_t ch = 0; ch < used; ++ch) {
            const float y = wowRead(&t->rings, ch, buffers[ch][i], d);
            float z = y;
            if (blend > 0) {
                float low = 0, s = y;
                if (t->splitActive) {
                    low = runBiquad(&t->lowPasses[ch][1], runBiquad(&t->lowPasses[ch][0], y));
                    s = runBiquad(&t->highPasses[ch][1], runBiquad(&t->highPasses[ch][0], y));
                }
                z = s + ((std::tanh(g * s + kBias) - t->tanhBias) * n - s) * blend + low;
            }
            z = runBiquad(&t->tone[ch], z);
            buffers[ch][i] = mix < 1 ? y + (z - y) * mix : z;
        }
        wowStep(&t->rings);
    }
    flushTiny(t->tone, 2);
    for (uint32_t ch = 0; ch < 2; ++ch) {
        flushTiny(t->lowPasses[ch], 2);
        flushTiny(t->highPasses[ch], 2);
    }
}

void Tape::setParam(void* self, uint32_t index, float value) {
    auto* t = static_cast<Tape*>(self);
    if (storeEffectParam(kDeviceTape, t->params, 6, index, value)) design(t);
}

void Tape::reset(void* self) {
    auto* t = static_cast<Tape*>(self);
    clearState(t->tone, 2);
    for (uint32_t ch = 0; ch < 2; ++ch) {
        clearState(t->lowPasses[ch], 2);
        clearState(t->highPasses[ch], 2);
    }
    t->phaseWow1 = t->phaseWow2 = t->phaseFlutter = 0;
    std::memset(&t->rings, 0, sizeof t->rings);
    settle(t);
}

void Tape::destroy(void* self) { freeEffect(static_cast<Tape*>(self)); }

}  // namespace kv
