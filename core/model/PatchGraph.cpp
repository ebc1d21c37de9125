#include "core/model/Patch.h"

namespace kv {

namespace {

// Position of the node with this id, or -1.
int32_t nodeAt(const PatchNode* nodes, uint32_t count, uint32_t id) {
    for (uint32_t i = 0; i < count; ++i)
        if (nodes[i].id == id) return int32_t(i);
    return -1;
}

bool wireFits(const PatchWire& w, const PatchWire* before, uint32_t beforeCount, const PatchNode* nodes,
              uint32_t nodeCount, int32_t* from, int32_t* to) {
    if (w.id == 0 || w.reserved[0] || w.reserved[1]) return false;
    *from = nodeAt(nodes, nodeCount, w.from);
    *to = nodeAt(nodes, nodeCount, w.to);
    if (*from < 0 || *to < 0 || *from == *to) return false;
    if (w.fromPort >= deviceKindInfo(nodes[*from].kind)->outputs) return false;
    if (w.toPort >= deviceKindInfo(nodes[*to].kind)->inputs) return false;
    for (uint32_t j = 0; j < beforeCount; ++j) {
        if (before[j].id == w.id) return false;
        if (before[j].to == w.to && before[j].toPort == w.toPort) return false;
    }
    return true;
}

}  // namespace

bool isValidPatch(const PatchNode* nodes, uint32_t nodeCount, const PatchWire* wires, uint32_t wireCount) {
    if (!nodes || nodeCount == 0 || nodeCount > kMaxPatchNodes || wireCount > kMaxPatchWires) return false;
    if (wireCount && !wires) return false;

    uint32_t sources = 0;
    uint32_t outputs = 0;
    for (uint32_t i = 0; i < nodeCount; ++i) {
        if (!PatchNode::isValid(nodes[i]) || nodeAt(nodes, i, nodes[i].id) >= 0) return false;
        sources += nodes[i].kind == kDeviceSource;
        outputs += nodes[i].kind == kDeviceOutput;
    }
    if (sources != 1 || outputs != 1) return false;

    // Wire ends as node positions, for the cycle test.
    uint8_t fromAt[kMaxPatchWires];
    uint8_t toAt[kMaxPatchWires];
    uint32_t feeding[kMaxPatchNodes] = {};
    for (uint32_t w = 0; w < wireCount; ++w) {
        int32_t from = 0;
        int32_t to = 0;
        if (!wireFits(wires[w], wires, w, nodes, nodeCount, &from, &to)) return false;
        fromAt[w] = uint8_t(from);
        toAt[w] = uint8_t(to);
        ++feeding[to];
    }

    // Take, each round, the first node in list order that nothing untaken
    // feeds; a round that finds none means a cycle.
    bool taken[kMaxPatchNodes] = {};
    for (uint32_t round = 0; round < nodeCount; ++round) {
        uint32_t next = 0;
        while (next < nodeCount && (taken[next] || feeding[next] != 0)) ++next;
        if (next == nodeCount) return false;
        taken[next] = true;
        for (uint32_t w = 0; w < wireCount; ++w)
            if (fromAt[w] == next) --feeding[toAt[w]];
    }
    return true;
}

}  // namespace kv
