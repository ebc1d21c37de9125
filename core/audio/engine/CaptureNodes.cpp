#include "core/audio/engine/CaptureNodes.h"

#include "core/audio/effects/CaptureDevice.h"
#include "core/audio/effects/CaptureQuality.h"
#include "core/audio/effects/CaptureStore.h"
#include "core/audio/effects/SoundBank.h"
#include "core/base/Hash.h"
#include "core/model/DeviceKinds.h"
#include "core/model/SoundRecords.h"

namespace kv {

namespace {

const CaptureRecord* recordOf(const PatchNode& node, const CaptureBank* bank) {
    const float id = node.params[0];
    if (!bank || !(id >= 1.0f) || id > 16777215.0f) return nullptr;
    return MediaSources::byId(bank, uint32_t(id));
}

}  // namespace

Processor* createCaptureNode(Allocator* allocator, double sampleRate, const PatchNode& node, const CaptureBank* bank,
                             uint32_t channels, uint32_t blockSize) {
    const CaptureRecord* r = recordOf(node, bank);
    const NamModel* model = r && canPlayCapture(r) ? captureModel(r) : nullptr;
    const NamModelInfo* info = r ? captureModelInfo(r) : nullptr;
    return CaptureDevice::create(allocator, sampleRate, node.params, model, info, r ? r->standIn : 0, channels,
                                 blockSize, captureQualityLight(node.params));
}

uint64_t fingerprintCaptureNode(uint64_t hash, const PatchNode& node, const CaptureBank* bank) {
    const CaptureRecord* r = recordOf(node, bank);
    const uint32_t parts[] = {
        uint32_t(node.params[0] >= 0.0f && node.params[0] <= 16777215.0f ? node.params[0] : 0.0f),
        r ? captureLoadState(r) : 0u,
        captureQualityLight(node.params) ? 1u : 0u,
        r && canPlayCapture(r) ? 1u : 0u,
        r ? r->standIn : 0u,
    };
    return fnv1a64Continue(hash, parts, sizeof parts);
}

}  // namespace kv
