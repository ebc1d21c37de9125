#pragma once

#include <cstdint>

#include "core/model/Patch.h"

namespace kv {

struct Document;
struct History;

// Where graph rows go: through the History (undoable, into the open step)
// or, without one, straight into the Document. Imports and song set-up build
// graphs with the same code as the edits.
struct PatchEdit {
    Document* doc;
    History* history;  // null: no undo
    // Where new ids come from; null takes the Document's next id. A source
    // may answer 0 when it has none left, and the building then fails.
    uint32_t (*takeId)(void* user) = nullptr;
    void* idUser = nullptr;

    // Puts (row) or deletes (null) one row.
    void put(uint32_t kind, uint32_t key, const void* row) const;
    // A new id, 0 when the source has none.
    uint32_t newId() const;
    // A node copied from the template with a new id, the owner and the
    // place; answers its id (0 when no id is left).
    uint32_t addNode(uint32_t owner, const PatchNode& templ, float x, float y) const;
    // A new wire of the owner; answers its id (0 when no id is left).
    uint32_t connect(uint32_t owner, uint32_t from, uint32_t fromPort, uint32_t to, uint32_t toPort) const;
};

// One owner's graph taken out of the Document, changed as a whole and
// stored only once it is complete.
struct PatchGraph {
    PatchNode nodes[kMaxPatchNodes];
    PatchWire wires[kMaxPatchWires];
    uint32_t nodeCount;
    uint32_t wireCount;
    uint32_t removedWire;  // the wire an insert took out, 0 none
};

// Serial-chain length the appending operations stop at.
constexpr uint32_t kMaxChainDevices = 8;

namespace Patch {

// Deletes every wire of the owner that starts or ends at the node.
void removeWiresOf(Document* doc, History* history, uint32_t owner, uint32_t node);
// Gives an owner without any node its default graph: source into output, or
// for a drum track the grouped stems through a mix.
void ensureGraph(const PatchEdit& edit, uint32_t owner);
// The owner's graph as a scratch copy, or its default graph (ids from the
// edit) when it has none. False when it can take no device: too many rows, a
// full chain, or no ids left.
bool loadGraph(const PatchEdit& edit, uint32_t owner, PatchGraph* g);
// insertDeviceBeforeOutput on a scratch graph: answers the device's id, or 0
// when there is no room or no id (g may then be part-changed).
uint32_t insertBeforeOutput(const PatchEdit& edit, uint32_t owner, const PatchNode& templ, PatchGraph* g);
// Puts a device made from the template (kind, bypass and parameters are
// taken) where the output stood, fed by what fed the output, and moves the
// output right. 0, with nothing changed but the default graph, when the chain
// is full or the graph has no room.
uint32_t insertDeviceBeforeOutput(const PatchEdit& edit, uint32_t owner, const PatchNode& templ);
// The same without undo, after checking the owner (master, track or bus) and
// the template (a kind that may be added, valid settings).
uint32_t insertDevice(Document* doc, uint32_t owner, const PatchNode& templ);
// Deletes every wire, then every node of the owner; no undo.
void clearGraph(Document* doc, uint32_t owner);
// Without undo: the default graph when missing, then the source's "takes":
// 1 for mode 0 or 1, 2 for mode 2, 3 above. Nothing for an owner that is not
// the master, a track or a bus.
void setSourceTakes(Document* doc, uint32_t track, uint8_t mode);

}  // namespace Patch

}  // namespace kv
