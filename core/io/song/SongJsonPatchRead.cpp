#include <cmath>

#include "core/edit/AmpPresets.h"
#include "core/io/song/SongJsonMix.h"
#include "core/io/song/SongJsonRowRead.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"
#include "core/model/Patch.h"

namespace kv {

namespace {

constexpr uint32_t kMaxPort = 15;

// "bypassed" and "params" over a node that holds its kind's defaults. A
// parameter given as anything but a number becomes NaN, which no node passes.
void readNodeSettings(JsonNode* e, PatchNode* n) {
    n->bypass = e->booleanOr("bypassed", false) ? 1 : 0;
    JsonNode* params = e->member("params");
    if (!params || params->type != kJsonObject) return;
    for (JsonNode* p = params->firstChild; p; p = p->next) {
        int32_t at = deviceParamIndex(n->kind, p->name);
        if (at < 0) continue;
        n->params[at] = p->type == kJsonNumber ? narrowFloat(p->number) : NAN;
    }
}

// A place in the patch view; a coordinate that is no finite number puts the
// node at the origin.
void readPlace(JsonNode* e, PatchNode* n) {
    JsonNode* x = e->member("x");
    JsonNode* y = e->member("y");
    double vx = x && x->type == kJsonNumber ? x->number : 0.0;
    double vy = y && y->type == kJsonNumber ? y->number : 0.0;
    if (!std::isfinite(vx) || !std::isfinite(vy)) vx = vy = 0.0;
    n->x = narrowFloat(vx);
    n->y = narrowFloat(vy);
}

bool readNode(JsonNode* e, uint32_t owner, PatchNode* n) {
    int64_t id = e->integerOr("id", 0);
    uint32_t kind = deviceKindByName(e->stringOr("type", ""));
    if (!isRowId(id) || kind == 0) return false;
    initPatchNode(n, kind);
    n->id = uint32_t(id);
    n->owner = owner;
    readPlace(e, n);
    // A named built-in amp setting first; "params" may then change some of it.
    int32_t preset = kind == kDeviceAmp ? ampPresetByName(e->stringOr("preset", "")) : -1;
    if (preset >= 0)
        for (uint32_t i = 0; i < kAmpPresetValues; ++i) n->params[i] = ampPreset(uint32_t(preset)).values[i];
    readNodeSettings(e, n);
    return PatchNode::isValid(*n);
}

bool readWire(JsonNode* e, uint32_t owner, PatchWire* w) {
    int64_t id = e->integerOr("id", 0);
    int64_t from = e->integerOr("from", 0);
    int64_t to = e->integerOr("to", 0);
    int64_t fromPort = e->integerOr("fromPort", 0);
    int64_t toPort = e->integerOr("toPort", 0);
    if (!isRowId(id) || !isRowId(from) || !isRowId(to) || fromPort < 0 || fromPort > kMaxPort || toPort < 0 ||
        toPort > kMaxPort)
        return false;
    *w = PatchWire{};
    w->id = uint32_t(id);
    w->owner = owner;
    w->from = uint32_t(from);
    w->to = uint32_t(to);
    w->fromPort = uint8_t(fromPort);
    w->toPort = uint8_t(toPort);
    return true;
}

bool idTaken(const Document& d, uint32_t id) { return d.patchById(id) || d.wireById(id); }

// Every node and wire id is new, and the source feeds no more slots than
// the owner plays.
bool fitsDocument(const Document& d, uint32_t owner, const PatchNode* nodes, uint32_t nodeCount,
                  const PatchWire* wires, uint32_t wireCount) {
    uint32_t source = 0;
    for (uint32_t i = 0; i < nodeCount; ++i) {
        if (idTaken(d, nodes[i].id)) return false;
        if (nodes[i].kind == kDeviceSource) source = nodes[i].id;
    }
    uint32_t slots = d.soundSlotsOf(owner);
    for (uint32_t i = 0; i < wireCount; ++i) {
        if (idTaken(d, wires[i].id)) return false;
        if (wires[i].from == source && wires[i].fromPort >= slots) return false;
    }
    return true;
}

void readPatch(SongJsonReader& r, JsonNode* e) {
    const Document& d = *r.doc;
    int64_t owner = e->integerOr("track", -1);
    if (isRowId(owner) && r.hasKeptElement(kKeptTracks, uint32_t(owner)) &&
        !r.hasKeptElement(kKeptPatches, uint32_t(owner))) {
        r.keepElement(kKeptPatches, e, uint32_t(owner), uint32_t(owner));
        return;
    }
    const PatchNode* existing;
    if ((owner != 0 && !isRowId(owner)) || !d.isTrackOrBus(uint32_t(owner)) ||
        d.patchesOf(uint32_t(owner), &existing) != 0) {
        r.drop();
        return;
    }
    PatchNode nodes[kMaxPatchNodes];
    PatchWire wires[kMaxPatchWires];
    uint32_t nodeCount = 0, wireCount = 0;
    if (!patchGraphFromJson(e, uint32_t(owner), nodes, &nodeCount, wires, &wireCount) ||
        !fitsDocument(d, uint32_t(owner), nodes, nodeCount, wires, wireCount)) {
        r.drop();
        return;
    }
    for (uint32_t i = 0; i < nodeCount; ++i) storeRow(r, kRecordPatchNode, nodes[i]);
    for (uint32_t i = 0; i < wireCount; ++i) storeRow(r, kRecordPatchWire, wires[i]);
}

}  // namespace

bool patchGraphFromJson(JsonNode* object, uint32_t owner, PatchNode* nodes, uint32_t* nodeCount, PatchWire* wires,
                        uint32_t* wireCount) {
    *nodeCount = 0;
    *wireCount = 0;
    if (!object || object->type != kJsonObject) return false;
    JsonNode* nodeList = object->member("nodes");
    if (nodeList && nodeList->type == kJsonArray)
        for (JsonNode* e = nodeList->firstChild; e; e = e->next) {
            if (*nodeCount == kMaxPatchNodes || !readNode(e, owner, &nodes[*nodeCount])) return false;
            ++*nodeCount;
        }
    JsonNode* wireList = object->member("wires");
    if (wireList && wireList->type == kJsonArray)
        for (JsonNode* e = wireList->firstChild; e; e = e->next) {
            if (*wireCount == kMaxPatchWires || !readWire(e, owner, &wires[*wireCount])) return false;
            ++*wireCount;
        }
    return isValidPatch(nodes, *nodeCount, wires, *wireCount);
}

void readPatchRows(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) readPatch(r, e);
}

bool readInsertNode(JsonNode* e, PatchNode* n) {
    uint32_t kind = deviceKindByName(e->stringOr("type", ""));
    const DeviceKindInfo* info = deviceKindInfo(kind);
    if (!info || info->fixed) return false;
    initPatchNode(n, kind);
    n->id = 1;
    readNodeSettings(e, n);
    return PatchNode::isValid(*n);
}

}  // namespace kv
