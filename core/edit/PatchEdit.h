#pragma once

#include <cstdint>

namespace kv {

struct Document;
struct History;
struct PatchNode;

// Where graph rows go: through the History (undoable, into the open step)
// or, without one, straight into the Document. Imports and song set-up build
// graphs with the same code as the edits.
struct PatchEdit {
    Document* doc;
    History* history;  // null: no undo

    // Puts (row) or deletes (null) one row.
    void put(uint32_t kind, uint32_t key, const void* row) const;
    // A copy of the template under a new id at (x, y) for the owner; answers the id.
    uint32_t addNode(uint32_t owner, const PatchNode& templ, float x, float y) const;
    // A new wire from:fromPort -> to:toPort; answers its id.
    uint32_t connect(uint32_t owner, uint32_t from, uint32_t fromPort, uint32_t to, uint32_t toPort) const;
};

// Serial-chain length the appending operations stop at.
constexpr uint32_t kMaxChainDevices = 8;

namespace Patch {

// Deletes every wire of the owner that starts or ends at the node.
void removeWiresOf(Document* doc, History* history, uint32_t owner, uint32_t node);
// Gives an owner without any node its default graph: source into output, or
// for a drum track the grouped stems through a mix.
void ensureGraph(const PatchEdit& edit, uint32_t owner);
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
