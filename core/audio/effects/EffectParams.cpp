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

}  // namespace kv
