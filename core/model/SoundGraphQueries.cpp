#include <cmath>

#include "core/model/Document.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Patch.h"

namespace kv {

namespace {

constexpr uint32_t kMaxChainSteps = 65;

// An owner's rows are one run, the tables being sorted by (owner, id).
template <class T>
uint32_t runOf(const Array<T>& table, uint32_t owner, const T** first) {
    uint32_t lo = 0, hi = table.count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (table.data[mid].owner < owner)
            lo = mid + 1;
        else
            hi = mid;
    }
    uint32_t end = lo;
    while (end < table.count && table.data[end].owner == owner) ++end;
    if (first) *first = end > lo ? &table.data[lo] : nullptr;
    return end - lo;
}

const PatchNode* sourceOf(const Document& d, uint32_t owner) { return d.patchOfType(owner, kDeviceSource); }

}  // namespace

uint32_t Document::patchesOf(uint32_t owner, const PatchNode** first) const { return runOf(patches, owner, first); }

uint32_t Document::wiresOf(uint32_t owner, const PatchWire** first) const { return runOf(wires, owner, first); }

const PatchNode* Document::patchOfType(uint32_t owner, uint32_t kind) const {
    const PatchNode* nodes;
    uint32_t n = patchesOf(owner, &nodes);
    for (uint32_t i = 0; i < n; ++i)
        if (nodes[i].kind == kind) return &nodes[i];
    return nullptr;
}

uint32_t Document::patchChain(uint32_t owner, const PatchNode** out, uint32_t max) const {
    const PatchNode* nodes;
    const PatchWire* ownerWires;
    uint32_t nodeCount = patchesOf(owner, &nodes);
    uint32_t wireCount = wiresOf(owner, &ownerWires);
    const PatchNode* current = nullptr;
    for (uint32_t i = 0; i < nodeCount; ++i)
        if (nodes[i].kind == kDeviceSource) current = &nodes[i];  // the last source
    if (!current || wireCount == 0) return 0;
    uint32_t stored = 0;
    for (uint32_t step = 0; step < kMaxChainSteps; ++step) {
        const PatchWire* next = nullptr;
        for (uint32_t i = 0; i < wireCount; ++i)
            if (ownerWires[i].from == current->id && (!next || ownerWires[i].id < next->id)) next = &ownerWires[i];
        if (!next) break;
        const PatchNode* to = patchById(next->to);
        if (!to || to->kind == kDeviceOutput) break;
        if (stored < max) out[stored++] = to;
        current = to;
    }
    return stored;
}

uint32_t Document::soundSlotsOf(uint32_t track) const {
    const Track* t = trackById(track);
    return t && t->kind == kTrackDrums ? 16 : 1;
}

uint32_t Document::sourceKit(uint32_t owner) const {
    const PatchNode* s = sourceOf(*this, owner);
    if (!s) return 0;
    float v = s->params[63];
    return v > 0.0f ? uint32_t(std::lround(double(v))) : 0;
}

uint32_t Document::takesMode(uint32_t owner) const {
    const PatchNode* s = sourceOf(*this, owner);
    return s && s->params[0] >= 1.5f ? 2 : 1;
}

double Document::sourceWidth(uint32_t owner) const {
    const PatchNode* s = sourceOf(*this, owner);
    return s ? s->params[1] / 100.0 : 1.0;
}

double Document::sourceAttack(uint32_t owner) const {
    const PatchNode* s = sourceOf(*this, owner);
    if (s) return s->params[2] / 100.0;
    const DeviceKindInfo* info = deviceKindInfo(kDeviceSource);
    return info && info->paramCount > 2 ? info->params[2].defaultValue / 100.0 : 0.0;
}

const char* Document::patchName(const PatchNode& node) const {
    if (node.kind == kDevicePlugin) {
        uint32_t id = PatchNode::pluginId(node);
        for (const PluginInstance* p : plugins.items)
            if (p->id == id && p->ref.name[0]) return p->ref.name;
    }
    const DeviceKindInfo* info = localizedDeviceKindInfo(node.kind);
    return info ? info->label : "";
}

}  // namespace kv

namespace kv {

namespace {

constexpr uint32_t kKitParam = 63;
constexpr uint32_t kCoursesParam = 73;

uint32_t roundedKit(const Document& d, uint32_t track) {
    const PatchNode* s = d.patchOfType(track, kDeviceSource);
    return s ? uint32_t(s->params[kKitParam] + 0.5f) : 0;
}

}  // namespace

uint32_t Document::instrumentKitId(uint32_t track) const {
    const Track* t = trackById(track);
    return t && t->kind != kTrackDrums ? roundedKit(*this, track) : 0;
}

uint32_t Document::drumKitId(uint32_t track) const { return soundSlotsOf(track) > 1 ? roundedKit(*this, track) : 0; }

bool Document::isTrackDoubled(uint32_t track) const {
    const PatchNode* s = patchOfType(track, kDeviceSource);
    return s && s->params[0] >= 1.5f;
}

bool Document::isTwelveString(uint32_t track) const {
    const Track* t = trackById(track);
    const PatchNode* s = patchOfType(track, kDeviceSource);
    return t && s && t->kind == kTrackStrings && !(t->flags & (kTrackSoundFont | kTrackSynth)) &&
           s->params[kCoursesParam] >= 0.5f;
}

}  // namespace kv

namespace kv {

uint32_t Track::defaultSoundChoice(const Track& t) {
    bool synth = (t.flags & kTrackSynth) != 0;
    if (t.kind == kTrackKeys) return !synth && t.program < 8 ? 2 : 3;
    if (t.kind != kTrackStrings || synth) return 3;
    if (t.program >= 32 && t.program <= 39) return 1;
    uint32_t lowest = 255;
    for (uint32_t i = 0; i < t.count && i < 16; ++i)
        if (t.tuning[i] < lowest) lowest = t.tuning[i];
    return t.count < 6 && lowest < 40 ? 1 : 0;
}

}  // namespace kv
