#include <cmath>

#include "core/audio/effects/Dynamics.h"
#include "core/audio/effects/EffectParams.h"
#include "core/model/DeviceKinds.h"

namespace kv {
namespace {

constexpr uint8_t kKickPiece = 7;

}  // namespace

bool keyTriggerNote(KeyTrigger* t, float key, float notes, uint32_t track, uint8_t piece, float velocity) {
    const uint32_t keyTrack = uint32_t(key);
    if (keyTrack == 0 || keyTrack != track) return false;
    if (piece != kKickPiece && notes >= 0.5f) return false;
    t->framesSince = 0;
    t->active = 1;
    t->velocityScale = velocity < 0 ? 0.75f : 0.75f + 0.25f * std::fmin(velocity, 1.0f);
    return true;
}

Processor* Duck::create(Allocator* allocator, double sampleRate, const float* params) {
    Duck* d = allocEffect<Duck>(allocator, float(sampleRate));
    if (!d) return nullptr;
    sanitizeEffectParams(kDeviceDuck, params, d->params, 6);
    d->gain = 1;
    fillEffectHeader(d, kDeviceDuck);
    d->header.reduction = reduction;
    d->header.keyNote = keyNote;
    return &d->header;
}

void Duck::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* d = static_cast<Duck*>(self);
    const double rate = d->header.sampleRate;
    const uint32_t A = uint32_t(d->params[3] * 0.001 * rate) + 1;
    const uint32_t H = A + uint32_t(d->params[4] * 0.001 * rate);
    const uint32_t Rl = uint32_t(d->params[5] * 0.001 * rate) + 1;
    const uint32_t E = H + Rl;
    KeyTrigger& t = d->trigger;
    for (uint32_t i = 0; i < frames; ++i) {
        if (t.active) {
            const float target = 1 - d->params[2] / 100 * t.velocityScale;
            const uint32_t n = t.framesSince;
            if (n < A) {
                d->gain += (target - d->gain) * float(n) / float(A);
            } else if (n < H) {
                d->gain = target;
            } else if (n < E) {
                d->gain = target + (1 - target) * (0.5f - 0.5f * std::cos(float(M_PI) * float(n - H) / float(Rl)));
            } else {
                t.active = 0;
                d->gain = 1;
            }
            ++t.framesSince;
        } else {
            d->gain = 1;
        }
        for (uint32_t ch = 0; ch < channels; ++ch) buffers[ch][i] *= d->gain;
    }
}

void Duck::setParam(void* self, uint32_t index, float value) {
    auto* d = static_cast<Duck*>(self);
    storeEffectParam(kDeviceDuck, d->params, 6, index, value);
}

void Duck::reset(void* self) {
    auto* d = static_cast<Duck*>(self);
    d->gain = 1;
    d->trigger.active = 0;
}

void Duck::destroy(void* self) { freeEffect(static_cast<Duck*>(self)); }

float Duck::reduction(void* self) {
    const float g = static_cast<Duck*>(self)->gain;
    return g >= 1 ? 0.0f : -20 * std::log10(std::fmax(g, 1e-4f));
}

void Duck::keyNote(void* self, uint32_t track, uint8_t piece, float velocity) {
    auto* d = static_cast<Duck*>(self);
    keyTriggerNote(&d->trigger, d->params[0], d->params[1], track, piece, velocity);
}

}  // namespace kv
