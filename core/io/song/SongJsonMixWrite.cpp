#include "core/io/song/SongJsonMix.h"
#include "core/io/song/SongJsonRowRead.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"
#include "core/model/Patch.h"

namespace kv {

namespace {

// Source settings always written; the rest only when they differ from the default.
constexpr uint32_t kSourceSettings = 3;

void writeNode(JsonWriter* w, const PatchNode& n) {
    const DeviceKindInfo* info = deviceKindInfo(n.kind);
    if (!info) return;
    w->beginObject(true);
    keyInteger(w, "id", n.id);
    keyString(w, "type", info->name);
    keyNumber(w, "x", n.x);
    keyNumber(w, "y", n.y);
    keyTrueIf(w, "bypassed", n.bypass & 1);
    if (info->paramCount) {
        w->key("params");
        w->beginObject(true);
        for (uint32_t i = 0; i < info->paramCount; ++i) {
            const DeviceParam& p = info->params[i];
            if (n.kind == kDeviceSource && i >= kSourceSettings && n.params[i] == p.defaultValue) continue;
            keyNumber(w, p.name, n.params[i]);
        }
        w->endObject();
    }
    w->endObject();
}

void writeWire(JsonWriter* w, const PatchWire& wire) {
    w->beginObject(true);
    keyInteger(w, "id", wire.id);
    keyInteger(w, "from", wire.from);
    if (wire.fromPort) keyInteger(w, "fromPort", wire.fromPort);
    keyInteger(w, "to", wire.to);
    if (wire.toPort) keyInteger(w, "toPort", wire.toPort);
    w->endObject();
}

}  // namespace

void patchGraphToJson(JsonWriter* w, const Document& doc, uint32_t owner) {
    const PatchNode* nodes;
    uint32_t nodeCount = doc.patchesOf(owner, &nodes);
    w->key("nodes");
    w->beginArray();
    for (uint32_t i = 0; i < nodeCount; ++i) writeNode(w, nodes[i]);
    w->endArray();

    const PatchWire* wires;
    uint32_t wireCount = doc.wiresOf(owner, &wires);
    w->key("wires");
    w->beginArray();
    for (uint32_t i = 0; i < wireCount; ++i) writeWire(w, wires[i]);
    w->endArray();
}

void writeBuses(SongJsonOut& out) {
    const Document& d = *out.doc;
    if (d.buses.count == 0) return;
    JsonWriter* w = out.w;
    w->key("buses");
    w->beginArray();
    for (const Bus& b : d.buses) {
        w->beginObject(true);
        keyInteger(w, "id", b.id);
        keyField(w, "name", b.name);
        keyInteger(w, "volume", b.volume);
        if (b.pan) keyInteger(w, "pan", b.pan);
        keyTrueIf(w, "muted", b.flags & 1);
        out.keptMembers(kKeptBuses, b.id);
        w->endObject();
    }
    w->endArray();
}

void writeMaster(SongJsonOut& out) {
    const Document& d = *out.doc;
    if (d.masters.count == 0 || d.masterVolume() == 100) return;
    JsonWriter* w = out.w;
    w->key("master");
    w->beginObject(true);
    keyInteger(w, "volume", d.masterVolume());
    w->endObject();
}

void writeSends(SongJsonOut& out) {
    const Document& d = *out.doc;
    if (d.sends.count == 0 && !out.hasKeptElements(kKeptSends)) return;
    JsonWriter* w = out.w;
    w->key("sends");
    w->beginArray();
    for (const Send& s : d.sends) {
        w->beginObject(true);
        keyInteger(w, "id", s.id);
        keyInteger(w, "track", s.track);
        keyInteger(w, "bus", s.bus);
        keyInteger(w, "level", s.level);
        out.keptMembers(kKeptSends, s.id);
        w->endObject();
    }
    out.allKeptElements(kKeptSends);
    w->endArray();
}

void writePatches(SongJsonOut& out) {
    const Document& d = *out.doc;
    JsonWriter* w = out.w;
    w->key("patches");
    w->beginArray();
    // The node table is ordered by owner: each run is one owner's graph.
    // Every owner is written, however many tracks the song has: a graph
    // left out would also lose the automation lanes of its devices.
    for (uint32_t i = 0; i < d.patches.count;) {
        uint32_t owner = d.patches[i].owner;
        w->beginObject();
        keyInteger(w, "track", owner);
        patchGraphToJson(w, d, owner);
        w->endObject();
        while (i < d.patches.count && d.patches[i].owner == owner) ++i;
    }
    out.allKeptElements(kKeptPatches);
    w->endArray();
}

void writeInserts(SongJsonOut& out) {
    if (!out.hasKeptElements(kKeptInserts)) return;
    JsonWriter* w = out.w;
    w->key("inserts");
    w->beginArray();
    out.allKeptElements(kKeptInserts);
    w->endArray();
}

}  // namespace kv
