#pragma once

#include <cstdint>

namespace kv {

struct Document;
struct Editor;
struct PatchWire;

// One wire leaving a node: the wire, its target and both ports.
struct WireEnd {
    uint32_t wire;
    uint32_t node;
    uint8_t fromPort;
    uint8_t toPort;
};

// The wires leaving a node, in table order, at most max.
uint32_t outgoingEnds(const Document& d, uint32_t node, WireEnd* out, uint32_t max);
// The wire entering the node's input port, or null.
const PatchWire* wireInto(const Document& d, uint32_t node, uint32_t port);
// Whether a walk along the owner's wires from start reaches target (true
// also when the walk runs past the graph limits).
bool graphReaches(const Document& d, uint32_t owner, uint32_t start, uint32_t target);
// Inside the open step: the automation lanes of a device; the device with
// its lanes and wires.
void eraseNodeLanes(Editor& e, uint32_t node);
void eraseNode(Editor& e, uint32_t node);
// The owner's serial chain holds the most devices an append may make.
bool chainIsFull(const Document& d, uint32_t owner);
// Whether a device can go in before the owner's output (room for the node,
// its wire and the output's move).
bool canInsertBeforeOutput(const Document& d, uint32_t owner);

// Translated undo names for callers that open the step themselves.
const char* connectUndoName();
const char* addEffectUndoName();
const char* changeSettingsUndoName();

}  // namespace kv
