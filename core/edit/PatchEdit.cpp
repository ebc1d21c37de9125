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

const PatchNode* outputOf(const Document& d, uint32_t owner) { return d.patchOfType(owner, kDeviceOutput); }

}  // namespace

void PatchEdit::put(uint32_t kind, uint32_t key, const void* row) const {
    if (history)
        history->setRow(doc, kind, int32_t(key), row);
    else
        doc->put(kind, key, row, nullptr, nullptr, UINT32_MAX);
}

uint32_t PatchEdit::addNode(uint32_t owner, const PatchNode& templ, float x, float y) const {
    PatchNode n = templ;
    n.id = doc->takeNextId();
    n.owner = owner;
    n.x = x;
    n.y = y;
    put(kRecordPatchNode, n.id, &n);
    return n.id;
}

uint32_t PatchEdit::connect(uint32_t owner, uint32_t from, uint32_t fromPort, uint32_t to, uint32_t toPort) const {
    PatchWire w{};
    w.id = doc->takeNextId();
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
    PatchNode source, output;
    initPatchNode(&source, kDeviceSource);
    initPatchNode(&output, kDeviceOutput);
    uint32_t sourceId = edit.addNode(owner, source, 40.0f, 120.0f);
    if (edit.doc->soundSlotsOf(owner) <= 1) {
        uint32_t outputId = edit.addNode(owner, output, 520.0f, 120.0f);
        edit.connect(owner, sourceId, 0, outputId, 0);
        return;
    }
    PatchNode mix;
    initPatchNode(&mix, kDeviceMix);
    uint32_t mixId = edit.addNode(owner, mix, 300.0f, 120.0f);
    uint32_t outputId = edit.addNode(owner, output, 520.0f, 120.0f);
    for (uint32_t stem = 0; stem < stemCount(false); ++stem) edit.connect(owner, sourceId, stem, mixId, stem);
    edit.connect(owner, mixId, 0, outputId, 0);
}

uint32_t insertDeviceBeforeOutput(const PatchEdit& edit, uint32_t owner, const PatchNode& templ) {
    Document& d = *edit.doc;
    ensureGraph(edit, owner);
    const PatchNode* chain[kMaxChainDevices];
    const PatchWire* wires;
    uint32_t wireCount = d.wiresOf(owner, &wires);
    const PatchNode* found = outputOf(d, owner);
    // The device adds one node and, net, one wire; a graph without an output
    // or with the output at the edge of the plane has no place for it.
    if (!found || d.patchChain(owner, chain, kMaxChainDevices) >= kMaxChainDevices ||
        d.patchesOf(owner, nullptr) >= kMaxPatchNodes || wireCount >= kMaxPatchWires ||
        !(found->x + kOutputShift <= kMaxPlace))
        return 0;
    PatchNode output = *found;

    bool fed = false;
    uint32_t from = 0, fromPort = 0, feeding = 0;
    for (uint32_t i = 0; i < wireCount; ++i) {
        if (wires[i].to != output.id) continue;
        fed = true;
        feeding = wires[i].id;
        from = wires[i].from;
        fromPort = wires[i].fromPort;
        break;
    }
    if (fed) edit.put(kRecordPatchWire, feeding, nullptr);

    uint32_t id = edit.addNode(owner, templ, output.x, output.y);
    output.x += kOutputShift;
    edit.put(kRecordPatchNode, output.id, &output);
    if (fed) edit.connect(owner, from, fromPort, id, 0);
    edit.connect(owner, id, 0, output.id, 0);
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
