#include "core/edit/PatchEdit.h"

#include "core/edit/History.h"
#include "core/model/Document.h"
#include "core/model/DrumStems.h"
#include "core/model/Patch.h"

namespace kv {

namespace {

constexpr float kOutputShift = 180.0f;
constexpr float kMaxPlace = 1000000.0f;
constexpr uint32_t kTakesParam = 0;

// Ids of the rows a change touches, taken before the tables move under it.
struct IdList {
    uint32_t ids[kMaxPatchWires];
    uint32_t count;
};

// Appends a node made from the template under a new id; null when there is
// no id or no room.
PatchNode* addNode(const PatchEdit& edit, PatchGraph* g, uint32_t owner, const PatchNode& templ, float x, float y) {
    if (g->nodeCount >= kMaxPatchNodes) return nullptr;
    uint32_t id = edit.newId();
    if (!id) return nullptr;
    PatchNode& n = g->nodes[g->nodeCount++];
    n = templ;
    n.id = id;
    n.owner = owner;
    n.x = x;
    n.y = y;
    return &n;
}

bool connect(const PatchEdit& edit, PatchGraph* g, uint32_t owner, uint32_t from, uint32_t fromPort, uint32_t to,
             uint32_t toPort) {
    if (g->wireCount >= kMaxPatchWires) return false;
    uint32_t id = edit.newId();
    if (!id) return false;
    PatchWire& w = g->wires[g->wireCount++];
    w = PatchWire{};
    w.id = id;
    w.owner = owner;
    w.from = from;
    w.to = to;
    w.fromPort = uint8_t(fromPort);
    w.toPort = uint8_t(toPort);
    return true;
}

// Source into output, or for a drum track the grouped stems through a mix.
bool buildDefaultGraph(const PatchEdit& edit, uint32_t owner, PatchGraph* g) {
    g->nodeCount = g->wireCount = g->removedWire = 0;
    PatchNode source, mix, output;
    initPatchNode(&source, kDeviceSource);
    initPatchNode(&mix, kDeviceMix);
    initPatchNode(&output, kDeviceOutput);
    bool drums = edit.doc->soundSlotsOf(owner) > 1;
    const PatchNode* s = addNode(edit, g, owner, source, 40.0f, 120.0f);
    const PatchNode* m = s && drums ? addNode(edit, g, owner, mix, 300.0f, 120.0f) : nullptr;
    const PatchNode* o = s && (m || !drums) ? addNode(edit, g, owner, output, 520.0f, 120.0f) : nullptr;
    if (!o) return false;
    if (!drums) return connect(edit, g, owner, s->id, 0, o->id, 0);
    for (uint32_t stem = 0; stem < stemCount(false); ++stem)
        if (!connect(edit, g, owner, s->id, stem, m->id, stem)) return false;
    return connect(edit, g, owner, m->id, 0, o->id, 0);
}

PatchNode* outputOf(PatchGraph* g) {
    for (uint32_t i = 0; i < g->nodeCount; ++i)
        if (g->nodes[i].kind == kDeviceOutput) return &g->nodes[i];
    return nullptr;
}

}  // namespace

void PatchEdit::put(uint32_t kind, uint32_t key, const void* row) const {
    if (history)
        history->setRow(doc, kind, int32_t(key), row);
    else
        doc->put(kind, key, row, nullptr, nullptr, UINT32_MAX);
}

uint32_t PatchEdit::newId() const { return takeId ? takeId(idUser) : doc->takeNextId(); }

uint32_t PatchEdit::addNode(uint32_t owner, const PatchNode& templ, float x, float y) const {
    PatchNode n = templ;
    n.id = newId();
    if (!n.id) return 0;
    n.owner = owner;
    n.x = x;
    n.y = y;
    put(kRecordPatchNode, n.id, &n);
    return n.id;
}

uint32_t PatchEdit::connect(uint32_t owner, uint32_t from, uint32_t fromPort, uint32_t to, uint32_t toPort) const {
    PatchWire w{};
    w.id = newId();
    if (!w.id) return 0;
    w.owner = owner;
    w.from = from;
    w.to = to;
    w.fromPort = uint8_t(fromPort);
    w.toPort = uint8_t(toPort);
    put(kRecordPatchWire, w.id, &w);
    return w.id;
}

namespace Patch {

void removeWiresOf(Document* doc, History* history, uint32_t owner, uint32_t node) {
    const PatchWire* wires;
    uint32_t n = doc->wiresOf(owner, &wires);
    IdList gone{};
    for (uint32_t i = 0; i < n && gone.count < kMaxPatchWires; ++i)
        if (wires[i].from == node || wires[i].to == node) gone.ids[gone.count++] = wires[i].id;
    PatchEdit edit{doc, history};
    for (uint32_t i = 0; i < gone.count; ++i) edit.put(kRecordPatchWire, gone.ids[i], nullptr);
}

void ensureGraph(const PatchEdit& edit, uint32_t owner) {
    if (edit.doc->patchesOf(owner, nullptr)) return;
    PatchGraph g;
    if (!buildDefaultGraph(edit, owner, &g)) return;
    for (uint32_t i = 0; i < g.nodeCount; ++i) edit.put(kRecordPatchNode, g.nodes[i].id, &g.nodes[i]);
    for (uint32_t i = 0; i < g.wireCount; ++i) edit.put(kRecordPatchWire, g.wires[i].id, &g.wires[i]);
}

bool loadGraph(const PatchEdit& edit, uint32_t owner, PatchGraph* g) {
    const Document& d = *edit.doc;
    const PatchNode* nodes;
    const PatchWire* wires;
    uint32_t nodeCount = d.patchesOf(owner, &nodes);
    uint32_t wireCount = d.wiresOf(owner, &wires);
    if (nodeCount == 0) return buildDefaultGraph(edit, owner, g);
    const PatchNode* chain[kMaxChainDevices];
    if (nodeCount > kMaxPatchNodes || wireCount > kMaxPatchWires ||
        d.patchChain(owner, chain, kMaxChainDevices) >= kMaxChainDevices)
        return false;
    g->nodeCount = nodeCount;
    g->wireCount = wireCount;
    g->removedWire = 0;
    for (uint32_t i = 0; i < nodeCount; ++i) g->nodes[i] = nodes[i];
    for (uint32_t i = 0; i < wireCount; ++i) g->wires[i] = wires[i];
    return true;
}

uint32_t insertBeforeOutput(const PatchEdit& edit, uint32_t owner, const PatchNode& templ, PatchGraph* g) {
    // The device adds one node and, net, one wire; a graph without an output
    // or with the output at the edge of the plane has no place for it.
    PatchNode* output = outputOf(g);
    if (!output || g->nodeCount >= kMaxPatchNodes || g->wireCount >= kMaxPatchWires ||
        !(output->x + kOutputShift <= kMaxPlace))
        return 0;
    uint32_t outputId = output->id;
    float x = output->x, y = output->y;
    output->x += kOutputShift;

    bool fed = false;
    uint32_t from = 0, fromPort = 0;
    for (uint32_t i = 0; i < g->wireCount; ++i) {
        if (g->wires[i].to != outputId) continue;
        fed = true;
        from = g->wires[i].from;
        fromPort = g->wires[i].fromPort;
        g->removedWire = g->wires[i].id;
        for (uint32_t j = i + 1; j < g->wireCount; ++j) g->wires[j - 1] = g->wires[j];
        --g->wireCount;
        break;
    }
    const PatchNode* n = addNode(edit, g, owner, templ, x, y);
    if (!n) return 0;
    uint32_t id = n->id;
    if (fed && !connect(edit, g, owner, from, fromPort, id, 0)) return 0;
    return connect(edit, g, owner, id, 0, outputId, 0) ? id : 0;
}

uint32_t insertDeviceBeforeOutput(const PatchEdit& edit, uint32_t owner, const PatchNode& templ) {
    ensureGraph(edit, owner);
    PatchGraph g;
    uint32_t id = 0;
    if (!edit.doc->patchesOf(owner, nullptr) || !loadGraph(edit, owner, &g) ||
        !(id = insertBeforeOutput(edit, owner, templ, &g)))
        return 0;
    // Only the rows the insert touched go back, in the order an undo replays.
    if (g.removedWire) edit.put(kRecordPatchWire, g.removedWire, nullptr);
    edit.put(kRecordPatchNode, id, &g.nodes[g.nodeCount - 1]);
    const PatchNode* output = outputOf(&g);
    edit.put(kRecordPatchNode, output->id, output);
    for (uint32_t i = 0; i < g.wireCount; ++i)
        if (g.wires[i].from == id || g.wires[i].to == id) edit.put(kRecordPatchWire, g.wires[i].id, &g.wires[i]);
    return id;
}

uint32_t insertDevice(Document* doc, uint32_t owner, const PatchNode& templ) {
    const DeviceKindInfo* info = deviceKindInfo(templ.kind);
    if (!doc->isTrackOrBus(owner) || !info || info->fixed) return 0;
    PatchNode check = templ;
    check.id = 1;
    if (!PatchNode::isValid(check)) return 0;
    return insertDeviceBeforeOutput(PatchEdit{doc, nullptr}, owner, templ);
}

void clearGraph(Document* doc, uint32_t owner) {
    // One row at a time from the front of the owner's run: each delete moves the rest.
    const PatchWire* wires;
    while (doc->wiresOf(owner, &wires)) doc->put(kRecordPatchWire, wires[0].id, nullptr, nullptr, nullptr, UINT32_MAX);
    const PatchNode* nodes;
    while (doc->patchesOf(owner, &nodes)) doc->put(kRecordPatchNode, nodes[0].id, nullptr, nullptr, nullptr, UINT32_MAX);
}

void setSourceTakes(Document* doc, uint32_t track, uint8_t mode) {
    if (!doc->isTrackOrBus(track)) return;
    ensureGraph(PatchEdit{doc, nullptr}, track);
    const PatchNode* found = doc->patchOfType(track, kDeviceSource);
    if (!found) return;
    PatchNode source = *found;
    float takes = mode <= 1 ? 1.0f : mode == 2 ? 2.0f : 3.0f;
    if (source.params[kTakesParam] == takes) return;
    source.params[kTakesParam] = takes;
    doc->put(kRecordPatchNode, source.id, &source, nullptr, nullptr, UINT32_MAX);
}

}  // namespace Patch

}  // namespace kv
