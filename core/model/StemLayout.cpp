#include <cstring>

#include "core/model/Document.h"
#include "core/model/Patch.h"

namespace kv {

namespace {

constexpr uint32_t kPorts = 16;
constexpr uint32_t kMaxChain = 64;

// The single wire leaving a node, or null when it has none or several.
const PatchWire* onlyWireFrom(const PatchWire* wires, uint32_t count, uint32_t node) {
    const PatchWire* found = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (wires[i].from != node) continue;
        if (found) return nullptr;
        found = &wires[i];
    }
    return found;
}

}  // namespace

namespace Patch {

bool readStemLayout(const Document& doc, uint32_t track, StemLayout* out) {
    std::memset(out, 0, sizeof *out);
    const PatchNode* source = doc.patchOfType(track, kDeviceSource);
    if (!source) return false;
    out->source = source->id;
    const PatchWire* wires;
    uint32_t wireCount = doc.wiresOf(track, &wires);
    uint32_t chains = 0;
    for (uint32_t i = 0; i < wireCount; ++i) {
        const PatchWire& start = wires[i];
        if (start.from != source->id) continue;
        uint32_t port = start.fromPort;
        if (port >= kPorts || out->used[port]) return false;
        out->used[port] = 1;
        const PatchWire* w = &start;
        for (;;) {
            const PatchNode* n = doc.patchById(w->to);
            if (!n || n->owner != track) return false;
            if (n->kind == kDeviceMix) {
                if (out->mix && out->mix != n->id) return false;
                out->mix = n->id;
                out->mixPort[port] = w->toPort;
                break;
            }
            const DeviceKindInfo* info = deviceKindInfo(n->kind);
            if (!info || info->fixed || info->inputs != 1 || w->toPort != 0 || out->length[port] == kMaxChain)
                return false;
            out->chain[port][out->length[port]++] = n->id;
            w = onlyWireFrom(wires, wireCount, n->id);
            if (!w) return false;
        }
        ++chains;
    }
    if (!chains) return false;
    uint32_t entering = 0;
    for (uint32_t i = 0; i < wireCount; ++i) entering += wires[i].to == out->mix;
    if (entering != chains) return false;
    for (uint32_t a = 0; a < kPorts; ++a)
        for (uint32_t b = a + 1; b < kPorts; ++b)
            if (out->used[a] && out->used[b] && out->mixPort[a] == out->mixPort[b]) return false;
    return true;
}

}  // namespace Patch

bool Document::stemsShown(uint32_t track) const {
    if (soundSlotsOf(track) < 2) return false;
    if (!patchesOf(track, nullptr)) return true;
    StemLayout layout;
    return Patch::readStemLayout(*this, track, &layout);
}

}  // namespace kv
