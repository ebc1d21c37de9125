#include <cmath>

#include "core/audio/effects/Dynamics.h"
#include "core/audio/effects/EffectParams.h"
#include "core/model/DeviceKinds.h"

namespace kv {

void DynamicEq::designDetector(DynamicEq* d) {
    const double rate = d->header.sampleRate, f = d->params[3];
    Biquad* q = d->detectors[0];
    if (d->params[2] >= 0.5f) {
        designHighPass(&q[0], f / 1.4, rate, 1.414);
        designLowPass(&q[1], f * 1.4, rate, 1.414);
    } else {
        designLowPass(&q[0], f, rate, 1.414);
        designLowPass(&q[1], f, rate, 1.414);
    }
    copyCoefficients(&d->detectors[1][0], q[0]);
    copyCoefficients(&d->detectors[1][1], q[1]);
}

void DynamicEq::designEq(DynamicEq* d, float gainDb) {
    const double rate = d->header.sampleRate, f = d->params[3];
    if (d->params[2] >= 0.5f)
        designPeak(&d->eq[0], f, rate, gainDb, d->params[4]);
    else
        designLowShelf(&d->eq[0], f, rate, gainDb);
    copyCoefficients(&d->eq[1], d->eq[0]);
    d->appliedDb = gainDb;
}

Processor* DynamicEq::create(Allocator* allocator, double sampleRate, const float* params) {
    DynamicEq* d = allocEffect<DynamicEq>(allocator, float(sampleRate));
    if (!d) return nullptr;
    sanitizeEffectParams(kDeviceDynEq, params, d->params, 9);
    designDetector(d);
    designEq(d, 0);
    fillEffectHeader(d, kDeviceDynEq);
    d->header.reduction = reduction;
    d->header.keyNote = keyNote;
    return &d->header;
}

void DynamicEq::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* d = static_cast<DynamicEq*>(self);
    const float rate = d->header.sampleRate;
    const float ka = std::exp(-1 / (d->params[7] * 0.001f * rate));
    const float kr = std::exp(-1 / (d->params[8] * 0.001f * rate));
    const float range = d->params[6], threshold = d->params[5];
    const bool noteMode = d->params[0] >= 1;
    const uint32_t hold = uint32_t(0.012 * rate) + 1 + uint32_t(d->params[7] * 0.001 * double(rate));
    const uint32_t used = channels < 2 ? channels : 2;
    KeyTrigger& t = d->trigger;
    for (uint32_t i = 0; i < frames; ++i) {
        float target = 0;
        if (noteMode) {
            if (t.active) {
                if (t.framesSince < hold) {
                    target = -range * t.velocityScale;
                } else {
                    t.active = 0;
                }
                ++t.framesSince;
            }
        } else {
            float level = 0;
            for (uint32_t ch = 0; ch < used; ++ch) {
                const float v = runBiquad(&d->detectors[ch][1], runBiquad(&d->detectors[ch][0], buffers[ch][i]));
                level = std::fmax(level, std::fabs(v));
            }
            d->envelope += (level - d->envelope) * (d->envelope < level ? 1 - ka : 1 - kr);
            const float over = 20 * std::log10(d->envelope + 1e-9f) - threshold;
            if (over > 0) target = -std::fmin(0.7f * over, range);
        }
        d->gainDb += (target - d->gainDb) * (target < d->gainDb ? 1 - ka : 1 - kr);
        if (d->frameCounter == 0) {
            flushTiny(d->eq, 2);
            flushTiny(d->detectors[0], 2);
            flushTiny(d->detectors[1], 2);
            if (std::fabs(d->gainDb - d->appliedDb) > 0.05f) designEq(d, d->gainDb);
        }
        d->frameCounter = (d->frameCounter + 1) & 15;
        for (uint32_t ch = 0; ch < used; ++ch) buffers[ch][i] = runBiquad(&d->eq[ch], buffers[ch][i]);
    }
}

void DynamicEq::setParam(void* self, uint32_t index, float value) {
    auto* d = static_cast<DynamicEq*>(self);
    storeEffectParam(kDeviceDynEq, d->params, 9, index, value);
    designDetector(d);
    designEq(d, d->gainDb);
}

void DynamicEq::reset(void* self) {
    auto* d = static_cast<DynamicEq*>(self);
    clearState(d->eq, 2);
    clearState(d->detectors[0], 2);
    clearState(d->detectors[1], 2);
    d->trigger.active = 0;
    d->frameCounter = 0;
    d->envelope = 0;
    d->gainDb = 0;
    designEq(d, 0);
}

void DynamicEq::destroy(void* self) { freeEffect(static_cast<DynamicEq*>(self)); }

float DynamicEq::reduction(void* self) { return -static_cast<DynamicEq*>(self)->gainDb; }

void DynamicEq::keyNote(void* self, uint32_t track, uint8_t piece, float velocity) {
    auto* d = static_cast<DynamicEq*>(self);
    keyTriggerNote(&d->trigger, d->params[0], d->params[1], track, piece, velocity);
}

}  // namespace kv
