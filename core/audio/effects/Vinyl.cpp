#include <cmath>
#include <cstring>

#include "core/audio/effects/EffectParams.h"
#include "core/audio/effects/Tape.h"
#include "core/audio/engine/EngineTransport.h"
#include "core/model/DeviceKinds.h"

namespace kv {
namespace {

constexpr float kTwoPi = 6.2831853f;

inline uint32_t nextRandom(uint32_t* s) { return *s = *s * 1664525u + 1013904223u; }
inline float unitRandom(uint32_t* s) { return float(nextRandom(s) >> 8) * (1.0f / 16777216.0f); }
inline float signedRandom(uint32_t* s) { return float(nextRandom(s) >> 8) * (1.0f / 8388608.0f) - 1; }

void design(Vinyl* v) {
    v->wow.target = v->params[2] / 100;
    designMediaTone(v->tone, &v->toneActive, v->params[3], v->header.sampleRate, 1.4);
}

}  // namespace

Processor* Vinyl::create(Allocator* allocator, double sampleRate, const float* params) {
    Vinyl* v = allocEffect<Vinyl>(allocator, float(mediaRate(sampleRate)));
    if (!v) return nullptr;
    sanitizeEffectParams(kDeviceVinyl, params, v->params, 4);
    design(v);
    v->wow.current = v->wow.target;
    v->random = kSeed;
    fillEffectHeader(v, kDeviceVinyl);
    return &v->header;
}

void Vinyl::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* v = static_cast<Vinyl*>(self);
    if (channels == 0) return;
    const uint32_t used = channels < 2 ? channels : 2;
    const float rate = v->header.sampleRate;
    const bool noisy = !v->header.transport || v->header.transport->playing;
    const float c = noisy ? v->params[0] / 100 : 0.0f, h = noisy ? v->params[1] / 100 : 0.0f;
    const float clickRate = (36 * c + 4) * c / rate, hissLevel = 0.045f * h * h;
    const float kA = std::exp(-40840.707f / rate), kB = std::exp(-2199.115f / rate);
    const float kD = std::exp(-1.0f / (0.00035f * rate)), kC = std::exp(-7539.8228f / rate);
    const float a = std::exp(-1.0f / (0.02f * rate));
    for (uint32_t i = 0; i < frames; ++i) {
        smoothStep(&v->wow, a);
        float d = 0;
        if (v->wow.current > 0) {
            d = (1 - std::cos(v->phase)) * v->wow.current * rate * 0.003f * 0.5f;
            v->phase += 3.4906235f / rate;
            if (v->phase > kTwoPi) v->phase -= kTwoPi;
        }
        float click = 0;
        if (clickRate > 0) {
            if (unitRandom(&v->random) < clickRate) {
                const float s = unitRandom(&v->random);
                v->clickAmplitude = (0.16f * s * s * s * s + 0.006f) * (0.6f * c + 0.4f);
                const float q = 0.35f * signedRandom(&v->random) + 0.5f;
                v->clickGains[0] = std::sqrt(1 - q);
                v->clickGains[1] = std::sqrt(q);
            }
            if (v->clickAmplitude > 1e-6f) {
                click = signedRandom(&v->random) * v->clickAmplitude;
                v->clickAmplitude *= kD;
            } else {
                v->clickAmplitude = 0;
            }
        }
        for (uint32_t ch = 0; ch < used; ++ch) {
            float y = wowRead(&v->rings, ch, buffers[ch][i], d);
            y = runBiquad(&v->tone[ch], y);
            if (hissLevel > 0) {
                const float n = signedRandom(&v->random);
                v->hissA[ch] += (n - v->hissA[ch]) * (1 - kA);
                v->hissB[ch] += (v->hissA[ch] - v->hissB[ch]) * (1 - kB);
                y += (v->hissA[ch] - v->hissB[ch]) * hissLevel;
            }
            if (click != 0 || v->clickState[ch] != 0) {
                const float k = channels == 1 ? 1.0f : v->clickGains[ch] * 1.4142135f;
                v->clickState[ch] += (k * click - v->clickState[ch]) * (1 - kC);
                y += k * click - v->clickState[ch];
                if (click == 0 && std::fabs(v->clickState[ch]) < 1e-12f) v->clickState[ch] = 0;
            }
            buffers[ch][i] = y;
        }
        wowStep(&v->rings);
    }
    flushTiny(v->tone, 2);
}

void Vinyl::setParam(void* self, uint32_t index, float value) {
    auto* v = static_cast<Vinyl*>(self);
    if (storeEffectParam(kDeviceVinyl, v->params, 4, index, value)) design(v);
}

void Vinyl::reset(void* self) {
    auto* v = static_cast<Vinyl*>(self);
    clearState(v->tone, 2);
    v->phase = 0;
    std::memset(&v->rings, 0, sizeof v->rings);
    v->wow.current = v->wow.target;
    v->hissA[0] = v->hissA[1] = v->hissB[0] = v->hissB[1] = 0;
    v->clickAmplitude = 0;
    v->clickState[0] = v->clickState[1] = 0;
    v->random = kSeed;
}

void Vinyl::destroy(void* self) { freeEffect(static_cast<Vinyl*>(self)); }

}  // namespace kv
