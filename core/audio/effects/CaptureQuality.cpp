#include "core/audio/effects/CaptureQuality.h"

#include <atomic>

#include "core/model/DeviceKinds.h"

namespace kv {

namespace {

std::atomic<bool> gCaptureLight{false};

constexpr float kQualityAuto = 0.0f;
constexpr float kQualityLite = 2.0f;

float qualityOf(const float* params) {
    static const int32_t index = deviceParamIndex(kDeviceCapture, "quality");
    if (params && index >= 0) return params[index];
    const DeviceKindInfo* info = deviceKindInfo(kDeviceCapture);
    return info && index >= 0 ? info->params[index].defaultValue : kQualityAuto;
}

}  // namespace

bool captureLight() { return gCaptureLight.load(std::memory_order_acquire); }

void setCaptureLight(bool on) { gCaptureLight.store(on, std::memory_order_release); }

bool captureQualityLight(const float* params) {
    float quality = qualityOf(params);
    if (quality == kQualityLite) return true;
    return quality == kQualityAuto && captureLight();
}

}  // namespace kv
