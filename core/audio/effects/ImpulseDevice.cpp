#include "core/audio/effects/ImpulseDevice.h"

#include <cmath>
#include <cstring>

#include "core/audio/effects/EffectParams.h"
#include "core/audio/effects/SoundBank.h"
#include "core/audio/effects/SyntheticCabinets.h"
#include "core/model/DeviceKinds.h"

namespace kv {
namespace {

constexpr uint32_t kFade = 64;
constexpr uint64_t kSampleAlignment = 16;

// The filters pass through at the ends of their ranges.
constexpr float kLowCutOff = 20.5f;
constexpr float kHighCutOff = 19999.0f;

void design(ImpulseDevice* d) {
    const double rate = d->header.sampleRate;
    const double high = d->highCut < 0.45 * rate ? d->highCut : 0.45 * rate;
    for (int ch = 0; ch < 2; ++ch) {
        designHighPass(&d->highPass[ch], d->lowCut, rate, 1.414);
        designLowPass(&d->lowPass[ch], high, rate, 1.414);
    }
    d->gain = float(std::pow(10.0, d->level / 20.0));
    d->wet = d->mix / 100.0f;
    d->dry = 1.0f - d->wet;
}

// Loads both convolvers with the entry's response at the engine rate, cut
// at two seconds and scaled to unit energy; false leaves the device
// transparent. A record whose samples are not on this machine plays its
// stand-in cabinet.
bool loadResponse(ImpulseDevice* d, const ImpulseRecord* entry) {
    if (!entry) return false;
    const float* source = entry->samples;
    uint64_t n = entry->frames;
    double rate = entry->rate;
    if (!source || n == 0) {
        if (entry->standIn < 1 || entry->standIn > kSyntheticCabinets) return false;
        uint32_t length = 0;
        source = syntheticCabinetImpulse(entry->standIn - 1u, 0, 1, &length);
        n = length;
        rate = kSyntheticRate;
    }
    if (!source || n == 0 || !(rate > 0.0)) return false;
    const double engine = d->header.sampleRate;
    const double ratio = rate / engine;
    const double fitted = std::floor(double(n - 1) / ratio) + 1.0;
    const double capped = std::floor(2.0 * engine) + 1.0;
    const uint32_t length = uint32_t(fitted < capped ? fitted : capped);

    Allocator* a = d->header.allocator;
    auto* prepared = static_cast<float*>(a->alloc(a->user, uint64_t(length) * sizeof(float), kSampleAlignment));
    if (!prepared) return false;
    double energy = 0.0;
    for (uint32_t i = 0; i < length; ++i) {
        const double p = double(i) * ratio;
        const uint64_t k = uint64_t(p);
        const double f = p - double(k);
        const double next = k + 1 < n ? f * source[k + 1] : 0.0;
        const float v = float((1.0 - f) * source[k] + next);
        prepared[i] = v;
        energy += double(v) * double(v);
    }
    // A response cut short at two seconds would end in a click.
    if (length >= kFade && (length == 8192 || double(n) >= 2.0 * rate))
        for (uint32_t j = 0; j < kFade; ++j) prepared[length - 1 - j] *= float(j) / float(kFade);
    if (energy > 0.0) {
        const float scale = float(1.0 / std::sqrt(energy));
        for (uint32_t i = 0; i < length; ++i) prepared[i] *= scale;
    }
    bool ok = d->convolvers[0].initWithImpulse(a, prepared, length);
    ok = d->convolvers[1].initWithImpulse(a, prepared, length) && ok;
    a->free(a->user, prepared, uint64_t(length) * sizeof(float));
    if (!ok) {
        d->convolvers[0].free();
        d->convolvers[1].free();
    }
    return ok;
}

}  // namespace

Processor* ImpulseDevice::create(Allocator* allocator, double sampleRate, const float* params,
                                 const ImpulseRecord* entry) {
    ImpulseDevice* d = allocEffect<ImpulseDevice>(allocator, float(sampleRate <= 1000 ? 48000 : sampleRate));
    if (!d) return nullptr;
    float p[5];
    sanitizeEffectParams(kDeviceImpulse, params, p, 5);
    d->impulseId = p[0];
    d->level = p[1];
    d->lowCut = p[2];
    d->highCut = p[3];
    d->mix = p[4];
    design(d);
    d->ready = loadResponse(d, entry) ? 1 : 0;
    d->header.kind = kDeviceImpulse;
    d->header.latency = 0;
    d->header.process = process;
    d->header.setParam = setParam;
    d->header.reset = reset;
    d->header.destroy = destroy;
    return &d->header;
}

void ImpulseDevice::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* d = static_cast<ImpulseDevice*>(self);
    if (!d->ready || channels == 0) return;
    const uint32_t n = channels < 2 ? channels : 2;
    const bool lowCut = d->lowCut > kLowCutOff, highCut = d->highCut < kHighCutOff;
    const float wet = d->wet, dry = d->dry, gain = d->gain;
    float drySamples[kPiece];
    for (uint32_t ch = 0; ch < n; ++ch) {
        float* x = buffers[ch];
        for (uint32_t at = 0; at < frames; at += kPiece) {
            const uint32_t count = frames - at < kPiece ? frames - at : kPiece;
            std::memcpy(drySamples, x + at, count * sizeof(float));
            d->convolvers[ch].process(x + at, count);
            for (uint32_t i = 0; i < count; ++i) {
                float y = x[at + i];
                if (lowCut) y = runBiquad(&d->highPass[ch], y);
                if (highCut) y = runBiquad(&d->lowPass[ch], y);
                x[at + i] = (y * wet + drySamples[i] * dry) * gain;
            }
        }
    }
    flushTiny(d->highPass, 2);
    flushTiny(d->lowPass, 2);
}

void ImpulseDevice::setParam(void* self, uint32_t index, float value) {
    auto* d = static_cast<ImpulseDevice*>(self);
    // Another response means another graph, so index 0 changes nothing here.
    if (index < 1 || index > 4) return;
    value = sanitizeEffectParam(kDeviceImpulse, index, value);
    float* fields[5] = {&d->impulseId, &d->level, &d->lowCut, &d->highCut, &d->mix};
    *fields[index] = value;
    design(d);
}

void ImpulseDevice::reset(void* self) {
    auto* d = static_cast<ImpulseDevice*>(self);
    if (d->ready) {
        d->convolvers[0].reset();
        d->convolvers[1].reset();
    }
    clearState(d->highPass, 2);
    clearState(d->lowPass, 2);
}

void ImpulseDevice::destroy(void* self) {
    auto* d = static_cast<ImpulseDevice*>(self);
    d->convolvers[0].free();
    d->convolvers[1].free();
    freeEffect(d);
}

}  // namespace kv
