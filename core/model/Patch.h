#pragma once

#include <cstdint>

#include "core/model/DeviceKinds.h"
#include "core/model/SoundRecords.h"

namespace kv {

// Limits of one owner's device graph.
constexpr uint32_t kMaxPatchNodes = 64;
constexpr uint32_t kMaxPatchWires = 128;

// Clears the row and gives it the kind (its low 8 bits) with every parameter
// at the table default. Id, owner, place and bypass stay 0 for the caller.
void initPatchNode(PatchNode* out, uint32_t kind);

// Whether the rows form an acceptable graph: 1..64 valid nodes with distinct
// ids, one Source and one Output, at most 128 wires between listed nodes on
// existing ports, one wire per input port, and no cycle.
bool isValidPatch(const PatchNode* nodes, uint32_t nodeCount, const PatchWire* wires, uint32_t wireCount);

}  // namespace kv
