#include <cmath>
#include <cstdio>

#include "core/audio/plugins/PluginBank.h"
#include "core/edit/DeviceGraph.h"
#include "core/edit/Editor.h"
#include "core/edit/PatchEdit.h"
#include "core/edit/RowStep.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"
#include "core/model/LaneTargets.h"
#include "core/model/Patch.h"

// The undoable edits of device graphs: devices added, wired, moved, removed,
// split into parallel lanes, and whole graphs replaced.

namespace kv {

namespace {

constexpr float kMaxPlace = 1000000.0f;
constexpr float kBelow = 90.0f;
constexpr float kRightOf = 200.0f;
constexpr uint32_t kStemsParam = 62;

const DeviceKindInfo* addableKind(uint32_t kind) {
    const DeviceKindInfo* info = deviceKindInfo(kind);
    return info && !info->fixed ? info : nullptr;
}

bool isFinitePlace(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

bool isOnPlane(float x, float y) { return std::fabs(x) <= kMaxPlace && std::fabs(y) <= kMaxPlace; }

uint32_t wireCount(const Document& d, uint32_t owner) { return d.wiresOf(owner, nullptr); }

PatchNode defaultDevice(uint32_t kind) {
    PatchNode n;
    initPatchNode(&n, kind);
    return n;
}

// The default device of a kind; false when the kind cannot be added.
bool kindTemplate(uint32_t kind, PatchNode* out) {
    if (!addableKind(kind)) return false;
    *out = defaultDevice(kind);
    return true;
}

// A place beside another, pulled back onto the plane.
float onPlane(float v) { return v > kMaxPlace ? kMaxPlace : v < -kMaxPlace ? -kMaxPlace : v; }

// One step "Add Effect" putting the device before the owner's output.
EditResult appendDevice(Editor& e, uint32_t owner, const PatchNode& device, uint32_t* outNode) {
    e.history.begin(addEffectUndoName());
    uint32_t id = Patch::insertDeviceBeforeOutput(PatchEdit{e.doc, &e.history}, owner, device);
    e.history.end();
    if (!id) return kEditRefused;
    if (outNode) *outNode = id;
    return kEditDone;
}

}  // namespace

// Graph helpers the sound edits share (DeviceGraph.h).

uint32_t outgoingEnds(const Document& d, uint32_t node, WireEnd* out, uint32_t max) {
    const PatchNode* n = d.patchById(node);
    if (!n) return 0;
    const PatchWire* wires;
    uint32_t count = d.wiresOf(n->owner, &wires), found = 0;
    for (uint32_t i = 0; i < count && found < max; ++i)
        if (wires[i].from == node) out[found++] = {wires[i].id, wires[i].to, wires[i].fromPort, wires[i].toPort};
    return found;
}

const PatchWire* wireInto(const Document& d, uint32_t node, uint32_t port) {
    const PatchNode* n = d.patchById(node);
    if (!n) return nullptr;
    const PatchWire* wires;
    uint32_t count = d.wiresOf(n->owner, &wires);
    for (uint32_t i = 0; i < count; ++i)
        if (wires[i].to == node && wires[i].toPort == port) return &wires[i];
    return nullptr;
}

bool graphReaches(const Document& d, uint32_t owner, uint32_t start, uint32_t target) {
    const PatchWire* wires;
    uint32_t count = d.wiresOf(owner, &wires);
    uint32_t visited[kMaxPatchNodes];
    uint32_t visitedCount = 0;
    uint32_t stack[kMaxPatchWires];
    uint32_t depth = 0;
    stack[depth++] = start;
    while (depth) {
        uint32_t node = stack[--depth];
        if (node == target) return true;
        bool seen = false;
        for (uint32_t i = 0; i < visitedCount && !seen; ++i) seen = visited[i] == node;
        if (seen) continue;
        // Past the limits the walk gives up on the side of caution.
        if (visitedCount == kMaxPatchNodes) return true;
        visited[visitedCount++] = node;
        for (uint32_t i = 0; i < count; ++i) {
            if (wires[i].from != node) continue;
            if (depth == kMaxPatchWires) return true;
            stack[depth++] = wires[i].to;
        }
    }
    return false;
}

void eraseNodeLanes(Editor& e, uint32_t node) {
    for (uint32_t i = e.doc->lanes.count; i-- > 0;) {
        if (i >= e.doc->lanes.count) continue;
        const StoredLane& lane = e.doc->lanes[i];
        if (lane.target == kTargetNode && lane.node == node) e.eraseAutomationLane(lane.id);
    }
}

void eraseNode(Editor& e, uint32_t node) {
    const PatchNode* n = e.doc->patchById(node);
    if (!n) return;
    uint32_t owner = n->owner;
    eraseNodeLanes(e, node);
    Patch::removeWiresOf(e.doc, &e.history, owner, node);
    e.history.setRow(e.doc, kRecordPatchNode, int32_t(node), nullptr);
}

bool chainIsFull(const Document& d, uint32_t owner) {
    const PatchNode* chain[kMaxChainDevices];
    return d.patchChain(owner, chain, kMaxChainDevices) >= kMaxChainDevices;
}

bool canInsertBeforeOutput(const Document& d, uint32_t owner) {
    uint32_t nodes = d.patchesOf(owner, nullptr);
    if (nodes == 0) return true;
    const PatchNode* output = d.patchOfType(owner, kDeviceOutput);
    return output && nodes < kMaxPatchNodes && wireCount(d, owner) < kMaxPatchWires && !chainIsFull(d, owner) &&
           output->x + 180.0f <= kMaxPlace;
}

const char* connectUndoName() { return tr<"Connect">(); }
const char* addEffectUndoName() { return tr<"Add Effect">(); }
const char* changeSettingsUndoName() { return tr<"Change Settings">(); }

EditResult Editor::addNode(uint32_t owner, uint32_t kind, float x, float y, uint32_t* outNode) {
    if (outNode) *outNode = 0;
    if (!addableKind(kind) || !doc->isTrackOrBus(owner) || !isFinitePlace(x, y)) return kEditBadArgument;
    if (!isOnPlane(x, y) || doc->patchesOf(owner, nullptr) >= kMaxPatchNodes) return kEditRefused;
    PatchEdit edit{doc, &history};
    history.begin(tr<"Add Node">());
    Patch::ensureGraph(edit, owner);
    uint32_t id = edit.addNode(owner, defaultDevice(kind), x, y);
    history.end();
    if (outNode) *outNode = id;
    return kEditDone;
}

EditResult Editor::connectNodes(uint32_t from, uint32_t fromPort, uint32_t to, uint32_t toPort, uint32_t* outWire) {
    if (outWire) *outWire = 0;
    const PatchNode* a = doc->patchById(from);
    const PatchNode* b = doc->patchById(to);
    if (!a || !b || from == to || a->owner != b->owner) return kEditBadArgument;
    const DeviceKindInfo* fromInfo = deviceKindInfo(a->kind);
    const DeviceKindInfo* toInfo = deviceKindInfo(b->kind);
    uint32_t owner = a->owner;
    if (!fromInfo || !toInfo || fromPort >= fromInfo->outputs || toPort >= toInfo->inputs ||
        (a->kind == kDeviceSource && fromPort >= doc->soundSlotsOf(owner)))
        return kEditBadArgument;
    const PatchWire* taken = wireInto(*doc, to, toPort);
    if (graphReaches(*doc, owner, to, from) || (!taken && wireCount(*doc, owner) >= kMaxPatchWires))
        return kEditRefused;
    uint32_t replaced = taken ? taken->id : 0;
    PatchEdit edit{doc, &history};
    history.begin(connectUndoName());
    if (replaced) edit.put(kRecordPatchWire, replaced, nullptr);
    uint32_t id = edit.connect(owner, from, fromPort, to, toPort);
    history.end();
    if (outWire) *outWire = id;
    return kEditDone;
}

EditResult Editor::disconnectWire(uint32_t wire) {
    if (!doc->wireById(wire)) return kEditBadArgument;
    rowStep(*this, tr<"Disconnect">(), kRecordPatchWire, wire, nullptr);
    return kEditDone;
}

EditResult Editor::moveNode(uint32_t node, float x, float y) {
    const PatchNode* n = doc->patchById(node);
    if (!n || !isFinitePlace(x, y)) return kEditBadArgument;
    if (!isOnPlane(x, y)) return kEditRefused;
    PatchNode moved = *n;
    moved.x = x;
    moved.y = y;
    rowStep(*this, tr<"Move Node">(), kRecordPatchNode, node, &moved);
    return kEditDone;
}

EditResult Editor::setDeviceParam(uint32_t node, uint32_t param, float value) {
    const PatchNode* n = doc->patchById(node);
    const DeviceKindInfo* info = n ? deviceKindInfo(n->kind) : nullptr;
    if (!info || !std::isfinite(value) || param >= info->paramCount) return kEditBadArgument;
    if (n->kind == kDeviceSource && param == kStemsParam && doc->soundSlotsOf(n->owner) > 1)
        return setStemsLayout(n->owner, value >= 0.5f ? 1 : 0);
    const DeviceParam& p = info->params[param];
    float v = value < p.min ? p.min : value > p.max ? p.max : value;
    if (p.choiceCount) v = std::floor(v + 0.5f);
    PatchNode changed = *n;
    changed.params[param] = v;
    rowStep(*this, tr<"Change Setting">(), kRecordPatchNode, node, &changed);
    return kEditDone;
}

EditResult Editor::setDeviceSettings(uint32_t node, const float* values, uint32_t count, const char* presetName) {
    const PatchNode* n = doc->patchById(node);
    const DeviceKindInfo* info = n ? deviceKindInfo(n->kind) : nullptr;
    if (!info || !values || count != info->paramCount) return kEditBadArgument;
    PatchNode changed = *n;
    for (uint32_t i = 0; i < count; ++i) changed.params[i] = values[i];
    if (!PatchNode::isValid(changed)) return kEditRefused;
    rowStep(*this, presetName ? presetName : changeSettingsUndoName(), kRecordPatchNode, node, &changed);
    return kEditDone;
}

EditResult Editor::setDeviceBypassed(uint32_t node, bool bypass) {
    const PatchNode* n = doc->patchById(node);
    if (!n || !addableKind(n->kind)) return kEditBadArgument;
    PatchNode changed = *n;
    changed.bypass = uint8_t(bypass ? (changed.bypass | 1) : (changed.bypass & ~1));
    rowStep(*this, bypass ? tr<"Bypass">() : tr<"Enable">(), kRecordPatchNode, node, &changed);
    return kEditDone;
}

EditResult Editor::addDevice(uint32_t owner, uint32_t kind, uint32_t* outNode) {
    if (outNode) *outNode = 0;
    PatchNode device;
    if (!kindTemplate(kind, &device) || !doc->isTrackOrBus(owner)) return kEditBadArgument;
    if (!canInsertBeforeOutput(*doc, owner)) return kEditRefused;
    return appendDevice(*this, owner, device, outNode);
}

EditResult Editor::insertDeviceOnWire(uint32_t wire, uint32_t kind, uint32_t* outNode) {
    if (outNode) *outNode = 0;
    PatchNode device;
    const PatchWire* w = doc->wireById(wire);
    if (!kindTemplate(kind, &device) || !w) return kEditBadArgument;
    const PatchWire taken = *w;
    const PatchNode* a = doc->patchById(taken.from);
    const PatchNode* b = doc->patchById(taken.to);
    if (!a || !b) return kEditBadArgument;
    if (doc->patchesOf(taken.owner, nullptr) >= kMaxPatchNodes || wireCount(*doc, taken.owner) >= kMaxPatchWires)
        return kEditRefused;
    float x = (a->x + b->x) / 2, y = onPlane((a->y + b->y) / 2 + kBelow);
    PatchEdit edit{doc, &history};
    history.begin(addEffectUndoName());
    edit.put(kRecordPatchWire, wire, nullptr);
    uint32_t id = edit.addNode(taken.owner, device, x, y);
    edit.connect(taken.owner, taken.from, taken.fromPort, id, 0);
    edit.connect(taken.owner, id, 0, taken.to, taken.toPort);
    history.end();
    if (outNode) *outNode = id;
    return kEditDone;
}

EditResult Editor::addDeviceAfter(uint32_t node, uint32_t kind, uint32_t* outNode) {
    if (outNode) *outNode = 0;
    PatchNode device;
    if (!kindTemplate(kind, &device)) return kEditBadArgument;
    return addDeviceNode(node, device, outNode);
}

EditResult Editor::addDeviceNode(uint32_t node, const PatchNode& device, uint32_t* outNode) {
    if (outNode) *outNode = 0;
    const PatchNode* n = doc->patchById(node);
    PatchNode templ = device;
    templ.id = 1;
    if (!n || n->kind == kDeviceOutput || !addableKind(device.kind) || !PatchNode::isValid(templ))
        return kEditBadArgument;
    const PatchNode at = *n;
    if (doc->patchesOf(at.owner, nullptr) >= kMaxPatchNodes || wireCount(*doc, at.owner) >= kMaxPatchWires)
        return kEditRefused;
    WireEnd ends[kMaxPatchWires];
    uint32_t endCount = outgoingEnds(*doc, node, ends, kMaxPatchWires);
    PatchEdit edit{doc, &history};
    history.begin(addEffectUndoName());
    for (uint32_t i = 0; i < endCount; ++i) edit.put(kRecordPatchWire, ends[i].wire, nullptr);
    uint32_t id = edit.addNode(at.owner, device, onPlane(at.x + kRightOf), onPlane(at.y + kBelow));
    edit.connect(at.owner, node, 0, id, 0);
    for (uint32_t i = 0; i < endCount; ++i) edit.connect(at.owner, id, 0, ends[i].node, ends[i].toPort);
    history.end();
    if (outNode) *outNode = id;
    return kEditDone;
}

EditResult Editor::addPluginDevice(uint32_t owner, const PluginRef& ref, const uint8_t* state, uint32_t stateLength,
                                   const uint8_t* controller, uint32_t controllerLength, uint32_t* outNode,
                                   uint32_t afterNode) {
    if (outNode) *outNode = 0;
    if (!doc->isTrackOrBus(owner) || !PluginRef::isValid(ref)) return kEditBadArgument;
    const PatchNode* after = afterNode ? doc->patchById(afterNode) : nullptr;
    if (afterNode && (!after || after->owner != owner || after->kind == kDeviceOutput)) return kEditBadArgument;
    uint32_t nodes = doc->patchesOf(owner, nullptr);
    if (nodes + (afterNode ? 1 : 3) > kMaxPatchNodes || (!afterNode && !canInsertBeforeOutput(*doc, owner)))
        return kEditRefused;
    if (afterNode && wireCount(*doc, owner) >= kMaxPatchWires) return kEditRefused;
    uint32_t instance =
        addPluginInstance(&doc->plugins, ref, state, stateLength, controller, controllerLength, doc->takeNextId(), 1);
    if (!instance) return kEditRefused;
    PatchNode device = defaultDevice(kDevicePlugin);
    PatchNode::setPluginId(&device, instance);
    device.id = 1;
    if (!PatchNode::isValid(device)) return kEditRefused;  // an id the node cannot hold
    device.id = 0;
    if (afterNode) return addDeviceNode(afterNode, device, outNode);
    return appendDevice(*this, owner, device, outNode);
}

EditResult Editor::replacePlugin(uint32_t node, const PluginRef& ref, const uint8_t* state, uint32_t stateLength,
                                 const uint8_t* controller, uint32_t controllerLength) {
    const PatchNode* n = doc->patchById(node);
    if (!n || n->kind != kDevicePlugin || !PluginRef::isValid(ref)) return kEditBadArgument;
    PatchNode changed = *n;
    uint32_t instance =
        addPluginInstance(&doc->plugins, ref, state, stateLength, controller, controllerLength, doc->takeNextId(), 1);
    if (!instance) return kEditRefused;
    PatchNode::setPluginId(&changed, instance);
    if (!PatchNode::isValid(changed)) return kEditRefused;
    rowStep(*this, tr<"Replace Plugin">(), kRecordPatchNode, node, &changed);
    return kEditDone;
}

EditResult Editor::moveDevice(uint32_t node, uint32_t targetWire, uint32_t targetNode) {
    const PatchNode* n = doc->patchById(node);
    if (!n || !addableKind(n->kind) || n->kind == kDeviceMix) return kEditBadArgument;
    const PatchNode moving = *n;
    const PatchWire* in = wireInto(*doc, node, 0);
    if (!in || node == targetNode) return kEditBadArgument;
    const uint32_t upstream = in->from, upstreamPort = in->fromPort, inWire = in->id;
    WireEnd ends[kMaxPatchWires];
    uint32_t endCount = outgoingEnds(*doc, node, ends, kMaxPatchWires);
    PatchWire target{};
    const PatchNode* after = nullptr;
    if (targetWire) {
        const PatchWire* w = doc->wireById(targetWire);
        if (!w || w->owner != moving.owner || w->to == node || (w->from == node && endCount < 2))
            return kEditBadArgument;
        target = *w;
    } else {
        after = doc->patchById(targetNode);
        if (!after || after->owner != moving.owner || after->kind == kDeviceOutput) return kEditBadArgument;
    }
    const uint32_t owner = moving.owner;
    PatchEdit edit{doc, &history};
    history.begin(tr<"Move Effect">());
    // Lift the device out: its upstream feeds what it fed.
    edit.put(kRecordPatchWire, inWire, nullptr);
    for (uint32_t i = 0; i < endCount; ++i) edit.put(kRecordPatchWire, ends[i].wire, nullptr);
    uint32_t bridged[kMaxPatchWires];
    for (uint32_t i = 0; i < endCount; ++i)
        bridged[i] = edit.connect(owner, upstream, upstreamPort, ends[i].node, ends[i].toPort);
    PatchNode placed = moving;
    if (targetWire) {
        for (uint32_t i = 0; i < endCount; ++i)
            if (ends[i].wire == targetWire) {
                const PatchWire* w = doc->wireById(bridged[i]);
                if (w) target = *w;
            }
        const PatchNode* a = doc->patchById(target.from);
        const PatchNode* b = doc->patchById(target.to);
        if (a && b) {
            placed.x = (a->x + b->x) / 2;
            placed.y = onPlane((a->y + b->y) / 2 + kBelow);
        }
        edit.put(kRecordPatchNode, node, &placed);
        edit.put(kRecordPatchWire, target.id, nullptr);
        edit.connect(owner, target.from, target.fromPort, node, 0);
        edit.connect(owner, node, 0, target.to, target.toPort);
    } else {
        const PatchNode t = *doc->patchById(targetNode);
        placed.x = onPlane(t.x + kRightOf);
        placed.y = onPlane(t.y + kBelow);
        edit.put(kRecordPatchNode, node, &placed);
        WireEnd targetEnds[kMaxPatchWires];
        uint32_t targetCount = outgoingEnds(*doc, targetNode, targetEnds, kMaxPatchWires);
        for (uint32_t i = 0; i < targetCount; ++i) edit.put(kRecordPatchWire, targetEnds[i].wire, nullptr);
        edit.connect(owner, targetNode, 0, node, 0);
        for (uint32_t i = 0; i < targetCount; ++i)
            edit.connect(owner, node, 0, targetEnds[i].node, targetEnds[i].toPort);
    }
    // A move that would close a loop or leave a wire to nowhere is no move.
    const PatchNode* nodes;
    const PatchWire* wires;
    uint32_t nc = doc->patchesOf(owner, &nodes), wc = doc->wiresOf(owner, &wires);
    if (!isValidPatch(nodes, nc, wires, wc)) {
        if (history.depth == 1)
            history.rollback(doc);
        else
            history.end();
        return kEditRefused;
    }
    history.end();
    return kEditDone;
}

EditResult Editor::removeDevice(uint32_t node) {
    const PatchNode* n = doc->patchById(node);
    if (!n || !addableKind(n->kind)) return kEditBadArgument;
    const uint32_t owner = n->owner;
    const PatchWire* in = wireInto(*doc, node, 0);
    const uint32_t upstream = in ? in->from : 0, upstreamPort = in ? in->fromPort : 0;
    WireEnd ends[kMaxPatchWires];
    uint32_t endCount = outgoingEnds(*doc, node, ends, kMaxPatchWires);
    history.begin(tr<"Remove Effect">());
    eraseNode(*this, node);
    if (upstream) {
        PatchEdit edit{doc, &history};
        for (uint32_t i = 0; i < endCount; ++i)
            edit.connect(owner, upstream, upstreamPort, ends[i].node, ends[i].toPort);
    }
    history.end();
    return kEditDone;
}

EditResult Editor::splitChain(uint32_t node, uint32_t* outMix) {
    if (outMix) *outMix = 0;
    const PatchNode* n = doc->patchById(node);
    if (!n || !addableKind(n->kind) || n->kind == kDeviceMix) return kEditBadArgument;
    const PatchNode at = *n;
    const PatchWire* in = wireInto(*doc, node, 0);
    WireEnd ends[kMaxPatchWires];
    uint32_t endCount = outgoingEnds(*doc, node, ends, kMaxPatchWires);
    WireEnd upstreamEnds[2];
    if (!in || endCount == 0 || outgoingEnds(*doc, in->from, upstreamEnds, 2) != 1) return kEditBadArgument;
    const uint32_t upstream = in->from, upstreamPort = in->fromPort;
    if (doc->patchesOf(at.owner, nullptr) >= kMaxPatchNodes || wireCount(*doc, at.owner) + 2 > kMaxPatchWires)
        return kEditRefused;
    PatchNode mix = defaultDevice(kDeviceMix);
    int32_t gain2 = deviceParamIndex(kDeviceMix, "gain2");
    if (gain2 >= 0) mix.params[gain2] = deviceKindInfo(kDeviceMix)->params[gain2].min;
    PatchEdit edit{doc, &history};
    history.begin(tr<"Split">());
    for (uint32_t i = 0; i < endCount; ++i) edit.put(kRecordPatchWire, ends[i].wire, nullptr);
    uint32_t id = edit.addNode(at.owner, mix, onPlane(at.x + kRightOf), at.y);
    edit.connect(at.owner, node, 0, id, 0);
    edit.connect(at.owner, upstream, upstreamPort, id, 1);
    for (uint32_t i = 0; i < endCount; ++i) edit.connect(at.owner, id, 0, ends[i].node, ends[i].toPort);
    history.end();
    if (outMix) *outMix = id;
    return kEditDone;
}

EditResult Editor::addSplitLane(uint32_t node, uint32_t mix) {
    const PatchNode* m = doc->patchById(mix);
    const PatchNode* n = doc->patchById(node);
    if (!m || m->kind != kDeviceMix || !n || n->owner != m->owner || n->kind == kDeviceOutput)
        return kEditBadArgument;
    const PatchNode mixNode = *m;
    uint32_t port = 0;
    while (port < deviceKindInfo(kDeviceMix)->inputs && wireInto(*doc, mix, port)) ++port;
    // No free input, no room for a wire, or a lane fed from after the mix.
    if (port == deviceKindInfo(kDeviceMix)->inputs || wireCount(*doc, mixNode.owner) >= kMaxPatchWires ||
        graphReaches(*doc, mixNode.owner, mix, node))
        return kEditRefused;
    char name[8];
    std::snprintf(name, sizeof name, "gain%u", unsigned(port + 1));
    PatchNode changed = mixNode;
    int32_t gain = deviceParamIndex(kDeviceMix, name);
    if (gain >= 0) changed.params[gain] = deviceKindInfo(kDeviceMix)->params[gain].min;
    PatchEdit edit{doc, &history};
    history.begin(tr<"Add Lane">());
    edit.put(kRecordPatchNode, mix, &changed);
    edit.connect(mixNode.owner, node, 0, mix, port);
    history.end();
    return kEditDone;
}

EditResult Editor::unsplit(uint32_t mix, uint32_t keptPort, const uint32_t* remove, uint32_t count) {
    const PatchNode* m = doc->patchById(mix);
    if (!m || m->kind != kDeviceMix || (count && !remove)) return kEditBadArgument;
    const uint32_t owner = m->owner;
    for (uint32_t i = 0; i < count; ++i) {
        const PatchNode* n = doc->patchById(remove[i]);
        if (!n || n->owner != owner || n->id == mix || !addableKind(n->kind)) return kEditBadArgument;
    }
    PatchEdit edit{doc, &history};
    history.begin(tr<"Unsplit">());
    for (uint32_t i = 0; i < count; ++i) eraseNode(*this, remove[i]);
    const PatchWire* kept = wireInto(*doc, mix, keptPort);
    const uint32_t last = kept ? kept->from : 0, lastPort = kept ? kept->fromPort : 0;
    WireEnd ends[kMaxPatchWires];
    uint32_t endCount = outgoingEnds(*doc, mix, ends, kMaxPatchWires);
    eraseNode(*this, mix);
    if (last)
        for (uint32_t i = 0; i < endCount; ++i) edit.connect(owner, last, lastPort, ends[i].node, ends[i].toPort);
    history.end();
    return kEditDone;
}

EditResult Editor::applyPatchPreset(uint32_t owner, const PatchNode* nodes, uint32_t nodeCount,
                                    const PatchWire* wires, uint32_t wireCount, const char* undoName) {
    if (!doc->isTrackOrBus(owner) || !nodes || nodeCount > kMaxPatchNodes || wireCount > kMaxPatchWires ||
        (wireCount && !wires) || !isValidPatch(nodes, nodeCount, wires, wireCount))
        return kEditBadArgument;
    PatchEdit edit{doc, &history};
    history.begin(undoName ? undoName : tr<"Patch Preset">());
    const PatchNode* old;
    for (uint32_t i = doc->patchesOf(owner, &old); i-- > 0;) {
        doc->patchesOf(owner, &old);
        eraseNodeLanes(*this, old[i].id);
    }
    const PatchWire* oldWires;
    while (doc->wiresOf(owner, &oldWires)) edit.put(kRecordPatchWire, oldWires[0].id, nullptr);
    while (doc->patchesOf(owner, &old)) edit.put(kRecordPatchNode, old[0].id, nullptr);
    uint32_t newIds[kMaxPatchNodes];
    for (uint32_t i = 0; i < nodeCount; ++i) newIds[i] = edit.addNode(owner, nodes[i], nodes[i].x, nodes[i].y);
    for (uint32_t i = 0; i < wireCount; ++i) {
        uint32_t from = 0, to = 0;
        for (uint32_t j = 0; j < nodeCount; ++j) {
            if (nodes[j].id == wires[i].from) from = newIds[j];
            if (nodes[j].id == wires[i].to) to = newIds[j];
        }
        edit.connect(owner, from, wires[i].fromPort, to, wires[i].toPort);
    }
    history.end();
    return kEditDone;
}

}  // namespace kv
