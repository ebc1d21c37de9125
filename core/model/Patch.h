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

struct Document;

// A drum track's graph read as stems: from each source port one chain of
// devices (maybe none) into one mix.
struct StemLayout {
    uint32_t source;
    uint32_t mix;
    uint8_t used[16];     // per source port: a stem starts there
    uint8_t mixPort[16];  // the mix input the stem enters
    uint8_t length[16];   // devices in the stem's chain
    uint32_t chain[16][64];
};

namespace Patch {
// False when the graph is no stem layout (no source, no wire leaving it, a
// chain that forks or ends elsewhere, two chains into one mix input).
bool readStemLayout(const Document& doc, uint32_t track, StemLayout* out);
}  // namespace Patch

}  // namespace kv
