#include "core/audio/effects/EffectParams.h"

#include <cmath>

#include "core/model/DeviceKinds.h"

namespace kv {

float sanitizeEffectParam(uint32_t kind, uint32_t index, float value) {
    const DeviceKindInfo* info = deviceKindInfo(kind);
    if (!info || index >= info->paramCount) return std::isfinite(value) ? value : 0.0f;
    const DeviceParam& p = info->params[index];
    if (!std::isfinite(value)) value = p.defaultValue;
    if (value < p.min) value = p.min;
    if (value > p.max) value = p.max;
    if (p.choiceCount) value = std::floor(value + 0.5f);
    return value;
}

void sanitizeEffectParams(uint32_t kind, const float* values, float* out, uint32_t count) {
    const DeviceKindInfo* info = deviceKindInfo(kind);
    for (uint32_t i = 0; i < count; ++i) {
        float v = values ? values[i] : (info && i < info->paramCount ? info->params[i].defaultValue : 0.0f);
        out[i] = sanitizeEffectParam(kind, i, v);
    }
}

bool storeEffectParam(uint32_t kind, float* params, uint32_t count, uint32_t index, float value) {
    if (index >= count) return false;
    params[index] = value;
    for (uint32_t i = 0; i < count; ++i) params[i] = sanitizeEffectParam(kind, i, params[i]);
    return true;
}

float clampEffectParam(uint32_t kind, uint32_t index, float value) {
    const DeviceKindInfo* info = deviceKindInfo(kind);
    if (!info || index >= info->paramCount) return value;
    const DeviceParam& p = info->params[index];
    return value < p.min ? p.min : value > p.max ? p.max : value;
}

void readSixParams(uint32_t kind, const float* values, float out[6]) {
    const DeviceKindInfo* info = deviceKindInfo(kind);
    for (uint32_t i = 0; i < 6; ++i) {
        const float fallback = info && i < info->paramCount ? info->params[i].defaultValue : 0.0f;
        const float v = values && std::isfinite(values[i]) ? values[i] : fallback;
        out[i] = clampEffectParam(kind, i, v);
    }
}

float* allocSamples(Allocator* allocator, uint32_t count) {
    Allocator* a = allocatorOrDefault(allocator);
    auto* s = static_cast<float*>(a->alloc(a->user, uint64_t(count) * sizeof(float), 16));
    if (s) std::memset(s, 0, uint64_t(count) * sizeof(float));
    return s;
}

void freeSamples(Allocator* allocator, float* samples, uint32_t count) {
    if (!samples) return;
    Allocator* a = allocatorOrDefault(allocator);
    a->free(a->user, samples, uint64_t(count) * sizeof(float));
}

}  // namespace kv
