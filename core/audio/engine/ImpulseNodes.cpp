#include "core/audio/engine/ImpulseNodes.h"

#include "core/audio/effects/ImpulseDevice.h"
#include "core/audio/effects/SoundBank.h"
#include "core/base/Hash.h"
#include "core/model/Patch.h"

namespace kv {

namespace {

const ImpulseRecord* recordOf(const PatchNode& node, const ImpulseBank* bank) {
    const float id = node.params[0];
    if (!bank || !(id >= 1.0f) || id > 16777215.0f) return nullptr;
    return MediaSources::byId(bank, uint32_t(id));
}

}  // namespace

Processor* createImpulseNode(Allocator* allocator, double sampleRate, const PatchNode& node, const ImpulseBank* bank) {
    return ImpulseDevice::create(allocator, sampleRate, node.params, recordOf(node, bank));
}

uint64_t fingerprintImpulseNode(uint64_t hash, const PatchNode& node, const ImpulseBank* bank) {
    const int32_t id = node.params[0] >= 0.0f && node.params[0] <= 16777215.0f ? int32_t(node.params[0]) : 0;
    uint8_t bytes[9] = {};
    for (uint32_t i = 0; i < 4; ++i) bytes[i] = uint8_t(uint32_t(id) >> (8 * i));
    if (const ImpulseRecord* r = recordOf(node, bank)) {
        const bool held = r->samples && r->frames > 0;
        const uint32_t frames = held ? r->frames : 0;
        for (uint32_t i = 0; i < 4; ++i) bytes[4 + i] = uint8_t(frames >> (8 * i));
        bytes[8] = held ? 0 : r->standIn;
    }
    return fnv1a64Continue(hash, bytes, sizeof bytes);
}

}  // namespace kv
