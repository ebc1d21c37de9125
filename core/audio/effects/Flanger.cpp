#include <cmath>
#include <cstring>

#include "core/audio/effects/EffectParams.h"
#include "core/audio/effects/Modulation.h"
#include "core/model/DeviceKinds.h"

namespace kv {

Processor* Flanger::create(Allocator* allocator, double sampleRate, const float* params) {
    Flanger* f = allocEffect<Flanger>(allocator, float(sampleRate));
    if (!f) return nullptr;
    sanitizeEffectParams(kDeviceFlanger, params, f->params, 7);
    // Room for 20 ms of sweep plus a sample at the longest setting.
    const uint32_t length = uint32_t(0.022 * sampleRate) + 4;
    f->lineBlock = allocSamples(f->header.allocator, 2 * length);
    if (!f->lineBlock) {
        freeEffect(f);
        return nullptr;
    }
    f->lines[0] = {f->lineBlock, length, 0};
    f->lines[1] = {f->lineBlock + length, length, 0};
    fillEffectHeader(f, kDeviceFlanger);
    return &f->header;
}

void Flanger::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* f = static_cast<Flanger*>(self);
    if (channels == 0) return;
    const float rate = f->header.sampleRate;
    const double step = syncedLfoIncrement(&f->lfo, f->header.transport, f->params[1], f->params[0], rate);
    const float base = f->params[3] * 0.001f * rate, span = f->params[2] / 100 * 1.75f;
    const float k = f->params[4] / 100, offset = f->params[5] / 100 * 0.5f, wet = f->params[6] / 100;
    const uint32_t used = channels < 2 ? channels : 2;
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint32_t ch = 0; ch < used; ++ch) {
            const float phase = float(f->lfo.phase) + (ch ? offset : 0.0f);
            const float d = ((0.5f * std::sin(2 * float(M_PI) * phase) + 0.5f) * span + 0.25f) * base + 1;
            const float c = readDelayLine(f->lines[ch], d);
            const float in = buffers[ch][i];
            writeDelayLine(&f->lines[ch], std::tanh(k * c) + in);
            buffers[ch][i] = in * (1 - 0.5f * wet) + c * 0.6f * wet;
        }
        advanceSyncedLfo(&f->lfo, step);
    }
}

void Flanger::setParam(void* self, uint32_t index, float value) {
    auto* f = static_cast<Flanger*>(self);
    storeEffectParam(kDeviceFlanger, f->params, 7, index, value);
}

void Flanger::reset(void* self) {
    auto* f = static_cast<Flanger*>(self);
    f->lfo.phase = 0;
    std::memset(f->lineBlock, 0, uint64_t(f->lines[0].length) * 2 * sizeof(float));
}

void Flanger::destroy(void* self) {
    auto* f = static_cast<Flanger*>(self);
    freeSamples(f->header.allocator, f->lineBlock, 2 * f->lines[0].length);
    freeEffect(f);
}

}  // namespace kv
