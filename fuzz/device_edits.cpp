// Device graph edits over any graph a sound text may bring: the text (its
// length in the first two bytes) is applied to a guitar or a drum track,
// then the rest of the bytes pick edits and their arguments. After every
// edit each graph passes the graph checks; undoing everything gives back the
// song as it was before the sound came in, and redoing gives the last one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/audio/plugins/PluginRef.h"
#include "core/edit/Editor.h"
#include "core/edit/SoundPresets.h"
#include "core/io/song/SoundJson.h"
#include "core/model/Document.h"
#include "core/model/Patch.h"

namespace {

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "device_edits: %s\n", what);
    std::abort();
}

struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at;
    uint32_t next() { return at < size ? data[at++] : 0; }
    bool more() const { return at < size; }
};

// A node of the owner picked by a byte (any id now and then).
uint32_t node(const kv::Document& d, uint32_t owner, uint32_t b) {
    const kv::PatchNode* nodes;
    uint32_t n = d.patchesOf(owner, &nodes);
    if (!n || b == 255) return b;
    return nodes[b % n].id;
}

uint32_t wire(const kv::Document& d, uint32_t owner, uint32_t b) {
    const kv::PatchWire* wires;
    uint32_t n = d.wiresOf(owner, &wires);
    if (!n || b == 255) return b;
    return wires[b % n].id;
}

bool graphsValid(const kv::Document& d) {
    for (uint32_t i = 0; i < d.patches.count;) {
        uint32_t owner = d.patches[i].owner;
        const kv::PatchNode* nodes;
        const kv::PatchWire* wires;
        uint32_t n = d.patchesOf(owner, &nodes), w = d.wiresOf(owner, &wires);
        if (!kv::isValidPatch(nodes, n, wires, w)) return false;
        while (i < d.patches.count && d.patches[i].owner == owner) ++i;
    }
    for (const kv::PatchWire& w : d.wires)
        if (!d.patchesOf(w.owner, nullptr)) return false;
    return true;
}

void edit(kv::Editor& e, uint32_t owner, Bytes& in) {
    kv::Document& d = *e.doc;
    uint32_t op = in.next() % 20, a = in.next(), b = in.next(), c = in.next();
    uint32_t out = 0;
    uint32_t kind = 1 + b % kv::kDeviceKindCount;
    switch (op) {
    case 0: e.addDevice(owner, kind, &out); break;
    case 1: e.addNode(owner, kind, float(a * 8), float(c * 8), &out); break;
    case 2: e.connectNodes(node(d, owner, a), b % 3, node(d, owner, c), in.next() % 3, &out); break;
    case 3: e.disconnectWire(wire(d, owner, a)); break;
    case 4: e.moveNode(node(d, owner, a), float(b) * 4000, float(c)); break;
    case 5: e.setDeviceParam(node(d, owner, a), b % 90, float(int8_t(c)) / 2); break;
    case 6: e.setDeviceBypassed(node(d, owner, a), b & 1); break;
    case 7: e.insertDeviceOnWire(wire(d, owner, a), kind, &out); break;
    case 8: e.addDeviceAfter(node(d, owner, a), kind, &out); break;
    case 9: e.moveDevice(node(d, owner, a), c & 1 ? wire(d, owner, b) : 0, node(d, owner, b)); break;
    case 10: e.removeDevice(node(d, owner, a)); break;
    case 11: e.splitChain(node(d, owner, a), &out); break;
    case 12: e.addSplitLane(node(d, owner, a), node(d, owner, b)); break;
    case 13: {
        uint32_t remove[2] = {node(d, owner, b), node(d, owner, c)};
        e.unsplit(node(d, owner, a), b % 17, remove, c % 3);
        break;
    }
    case 14: e.setStemsLayout(owner, a % 3); break;
    case 15: e.setAmpPreset(owner, int32_t(a % 24) - 1); break;
    case 16: e.setTakes(owner, a % 4); break;
    case 17: kv::applySoundPreset(&e, owner, a % (kv::soundPresetCount() + 1)); break;
    case 18: {
        kv::PluginRef ref;
        kv::makePluginRef(&ref, 1, "x.y", "P", "V", "1");
        const uint8_t state[] = {1};
        e.addPluginDevice(owner, ref, state, 1, nullptr, 0, &out, c & 1 ? node(d, owner, a) : 0);
        break;
    }
    default: e.history.undo(&d); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kv::PatchNode nodes[kv::kMaxPatchNodes];
    static kv::PatchWire wires[kv::kMaxPatchWires];
    if (size < 3) return 0;
    size_t length = (size_t(data[0]) | size_t(data[1]) << 8) % (size - 1);
    Bytes in{data, size, 2 + length};
    const char* text = reinterpret_cast<const char*>(data + 2);

    kv::Document d;
    d.init(nullptr);
    kv::Editor e;
    e.init(&d);
    uint32_t guitar = d.addStringTrack("Guitar", 0);
    uint32_t drums = d.addDrumTrack("Drums", 0);
    uint32_t owner = in.next() & 1 ? drums : guitar;
    const uint64_t first = d.contentHash();
    uint32_t n = 0, w = 0;
    if (kv::trackSoundFromJson(text, length, nullptr, owner, nodes, &n, wires, &w, &d))
        require(e.applyPatchPreset(owner, nodes, n, wires, w, nullptr) == kv::kEditDone, "a read graph was refused");
    require(graphsValid(d), "the applied graph is broken");
    for (uint32_t steps = 0; in.more() && steps < 64; ++steps) {
        edit(e, owner, in);
        require(e.history.depth == 0, "a step was left open");
        require(graphsValid(d), "an edit broke a graph");
    }
    // The undo stack may have been cut by edits after an undo: redo what is left first.
    while (e.history.redo(&d)) require(graphsValid(d), "a redo broke a graph");
    const uint64_t last = d.contentHash();
    while (e.history.undo(&d)) require(graphsValid(d), "an undo broke a graph");
    require(d.contentHash() == first, "undoing everything did not give back the song");
    while (e.history.redo(&d)) {
    }
    require(d.contentHash() == last, "redoing everything did not give back the last song");
    e.free();
    d.free();
    return 0;
}
