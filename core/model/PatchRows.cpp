#include <cmath>
#include <cstring>

#include "core/model/Patch.h"
#include "core/model/RowText.h"

namespace kv {

namespace {

constexpr float kMaxPlace = 1000000.0f;

bool isPlace(float v) { return std::isfinite(v) && std::fabs(v) <= kMaxPlace; }

// The whole part of one stored half of a plugin id; values a hand-made row
// may carry outside 0..65535 (or NaN) read as the nearest bound.
uint32_t idHalf(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 65535.0f) return 65535;
    return uint32_t(v);
}

}  // namespace

void initPatchNode(PatchNode* out, uint32_t kind) {
    std::memset(out, 0, sizeof *out);
    out->kind = uint8_t(kind);
    const DeviceKindInfo* info = deviceKindInfo(out->kind);
    if (!info) return;
    for (uint32_t i = 0; i < info->paramCount; ++i) out->params[i] = info->params[i].defaultValue;
}

bool PatchNode::isValid(const PatchNode& node) {
    const DeviceKindInfo* info = deviceKindInfo(node.kind);
    if (!info || node.id == 0 || node.bypass > 1) return false;
    if (!isPlace(node.x) || !isPlace(node.y)) return false;
    for (uint32_t i = 0; i < kPatchParamSlots; ++i) {
        float v = node.params[i];
        if (i >= info->paramCount) {
            if (v != 0.0f) return false;  // NaN fails too
            continue;
        }
        const DeviceParam& p = info->params[i];
        if (!std::isfinite(v) || v < p.min || v > p.max) return false;
        if (p.choiceCount && v != std::floor(v)) return false;
    }
    return isAllZero(node.reserved, sizeof node.reserved);
}

uint32_t PatchNode::pluginId(const PatchNode& node) {
    if (node.kind != kDevicePlugin) return 0;
    return idHalf(node.params[1]) << 16 | idHalf(node.params[0]);
}

void PatchNode::setPluginId(PatchNode* node, uint32_t id) {
    node->params[0] = float(id & 0xffff);
    node->params[1] = float(id >> 16);
}

bool Bus::isValid(const Bus& bus) {
    // volume and pan are signed on the wire: volume 128..255 reads negative.
    return bus.id != 0 && bus.name[0] != 0 && isRowTextZeroFilled(bus.name, sizeof bus.name) && bus.volume <= 127 &&
           bus.pan >= -64 && bus.flags <= 1 && bus.reserved == 0;
}

bool Send::isValid(const Send& send) {
    return send.id != 0 && send.track != 0 && send.bus != 0 && int8_t(send.level) > 0 &&
           isAllZero(send.reserved, sizeof send.reserved);
}

}  // namespace kv
