#include <cstring>

#include "core/edit/PatchEdit.h"
#include "core/io/SongJsonMix.h"
#include "core/io/SongJsonRowRead.h"
#include "core/io/SongJsonSections.h"
#include "core/model/Document.h"
#include "core/model/DrumStems.h"
#include "core/model/Patch.h"

// Older files listed each owner's devices as "inserts", one element a device
// placed in front of the owner's output. Each becomes a node of the owner's
// graph, which is made first when the owner has none.

namespace kv {

namespace {

constexpr float kOutputShift = 180.0f;
constexpr float kMaxPlace = 1000000.0f;

// An owner's graph being changed outside the Document: every row of it, and
// the wire taken out.
struct Graph {
    PatchNode nodes[kMaxPatchNodes];
    PatchWire wires[kMaxPatchWires];
    uint32_t nodeCount;
    uint32_t wireCount;
    uint32_t removedWire;
};

PatchNode* addNode(SongJsonReader& r, Graph& g, uint32_t owner, uint32_t kind, float x, float y) {
    uint32_t id = r.freshId();
    if (!id || g.nodeCount == kMaxPatchNodes) return nullptr;
    PatchNode& n = g.nodes[g.nodeCount++];
    initPatchNode(&n, kind);
    n.id = id;
    n.owner = owner;
    n.x = x;
    n.y = y;
    return &n;
}

bool connect(SongJsonReader& r, Graph& g, uint32_t owner, uint32_t from, uint32_t fromPort, uint32_t to,
             uint32_t toPort = 0) {
    uint32_t id = r.freshId();
    if (!id || g.wireCount == kMaxPatchWires) return false;
    PatchWire& w = g.wires[g.wireCount++];
    w = PatchWire{};
    w.id = id;
    w.owner = owner;
    w.from = from;
    w.fromPort = uint8_t(fromPort);
    w.to = to;
    w.toPort = uint8_t(toPort);
    return true;
}

// The graph an owner plays through before its first device: its source
// straight into its output, or a drum track's stems through a mix.
bool defaultGraph(SongJsonReader& r, Graph& g, uint32_t owner) {
    bool drums = r.doc->soundSlotsOf(owner) > 1;
    PatchNode* source = addNode(r, g, owner, kDeviceSource, 40.0f, 120.0f);
    PatchNode* mix = drums ? addNode(r, g, owner, kDeviceMix, 300.0f, 120.0f) : nullptr;
    PatchNode* output = addNode(r, g, owner, kDeviceOutput, 520.0f, 120.0f);
    if (!source || !output || (drums && !mix)) return false;
    if (!drums) return connect(r, g, owner, source->id, 0, output->id);
    for (uint32_t stem = 0; stem < stemCount(false); ++stem)
        if (!connect(r, g, owner, source->id, stem, mix->id, stem)) return false;
    return connect(r, g, owner, mix->id, 0, output->id);
}

bool loadGraph(SongJsonReader& r, Graph& g, uint32_t owner) {
    const Document& d = *r.doc;
    const PatchNode* nodes;
    const PatchWire* wires;
    g.nodeCount = d.patchesOf(owner, &nodes);
    g.wireCount = d.wiresOf(owner, &wires);
    g.removedWire = 0;
    if (g.nodeCount == 0) return defaultGraph(r, g, owner);
    const PatchNode* chain[kMaxChainDevices];
    if (g.nodeCount > kMaxPatchNodes || g.wireCount > kMaxPatchWires ||
        d.patchChain(owner, chain, kMaxChainDevices) >= kMaxChainDevices)
        return false;
    for (uint32_t i = 0; i < g.nodeCount; ++i) g.nodes[i] = nodes[i];
    for (uint32_t i = 0; i < g.wireCount; ++i) g.wires[i] = wires[i];
    return true;
}

// The device goes where the output stood, fed by what fed the output; the
// output moves to the right.
bool insertBeforeOutput(SongJsonReader& r, Graph& g, uint32_t owner, const PatchNode& device) {
    PatchNode* output = nullptr;
    for (uint32_t i = 0; i < g.nodeCount; ++i)
        if (g.nodes[i].kind == kDeviceOutput) output = &g.nodes[i];
    if (!output || !(output->x + kOutputShift <= kMaxPlace)) return false;
    uint32_t outputId = output->id;
    float x = output->x, y = output->y;
    output->x += kOutputShift;

    bool fed = false;
    uint32_t from = 0, fromPort = 0;
    for (uint32_t i = 0; i < g.wireCount; ++i) {
        if (g.wires[i].to != outputId) continue;
        fed = true;
        from = g.wires[i].from;
        fromPort = g.wires[i].fromPort;
        g.removedWire = g.wires[i].id;
        g.wires[i] = g.wires[--g.wireCount];
        break;
    }
    PatchNode* n = addNode(r, g, owner, device.kind, x, y);
    if (!n) return false;
    uint32_t id = n->id;
    std::memcpy(n->params, device.params, sizeof n->params);
    n->bypass = device.bypass;
    if (fed && !connect(r, g, owner, from, fromPort, id)) return false;
    return connect(r, g, owner, id, 0, outputId);
}

void store(SongJsonReader& r, const Graph& g) {
    if (g.removedWire) r.doc->put(kRecordPatchWire, g.removedWire, nullptr, nullptr, nullptr, UINT32_MAX);
    for (uint32_t i = 0; i < g.nodeCount; ++i) storeRow(r, kRecordPatchNode, g.nodes[i]);
    for (uint32_t i = 0; i < g.wireCount; ++i) storeRow(r, kRecordPatchWire, g.wires[i]);
}

void readInsert(SongJsonReader& r, JsonNode* e) {
    int64_t owner = e->integerOr("track", -1);
    if (isRowId(owner) && r.hasKeptElement(kKeptTracks, uint32_t(owner))) {
        r.keepElement(kKeptInserts, e, uint32_t(owner), uint32_t(owner));
        return;
    }
    PatchNode device;
    Graph g;
    // The graph is changed as a whole or not at all.
    if ((owner != 0 && !isRowId(owner)) || !r.doc->isTrackOrBus(uint32_t(owner)) || !readInsertNode(e, &device) ||
        !loadGraph(r, g, uint32_t(owner)) || !insertBeforeOutput(r, g, uint32_t(owner), device) ||
        !isValidPatch(g.nodes, g.nodeCount, g.wires, g.wireCount)) {
        r.drop();
        return;
    }
    store(r, g);
}

}  // namespace

void readInsertRows(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) readInsert(r, e);
}

}  // namespace kv
