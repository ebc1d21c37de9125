// Device graphs from arbitrary bytes, as a song file or a peer may hand them
// over: the checks never read outside the rows, and a graph they accept has
// what the engine relies on (one Source, one Output, wires between listed
// nodes on existing ports, one wire an input, an order without cycles).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/model/Patch.h"

namespace {

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "patch_graph: %s\n", what);
    std::abort();
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
};

int32_t find(const kv::PatchNode* nodes, uint32_t count, uint32_t id) {
    for (uint32_t i = 0; i < count; ++i)
        if (nodes[i].id == id) return int32_t(i);
    return -1;
}

void checkAccepted(const kv::PatchNode* nodes, uint32_t nodeCount, const kv::PatchWire* wires, uint32_t wireCount) {
    uint32_t sources = 0, outputs = 0;
    for (uint32_t i = 0; i < nodeCount; ++i) {
        require(kv::PatchNode::isValid(nodes[i]), "accepted an invalid node");
        sources += nodes[i].kind == kv::kDeviceSource;
        outputs += nodes[i].kind == kv::kDeviceOutput;
    }
    require(sources == 1 && outputs == 1, "accepted without one source and one output");
    // Depth of each node along its longest feeding path; without a cycle it
    // settles within nodeCount rounds.
    uint32_t depth[kv::kMaxPatchNodes] = {};
    for (uint32_t round = 0; round <= nodeCount; ++round) {
        bool changed = false;
        for (uint32_t w = 0; w < wireCount; ++w) {
            int32_t from = find(nodes, nodeCount, wires[w].from);
            int32_t to = find(nodes, nodeCount, wires[w].to);
            require(from >= 0 && to >= 0 && from != to, "accepted a wire to nowhere");
            require(wires[w].fromPort < kv::deviceKindInfo(nodes[from].kind)->outputs, "accepted a missing output");
            require(wires[w].toPort < kv::deviceKindInfo(nodes[to].kind)->inputs, "accepted a missing input");
            for (uint32_t v = 0; v < w; ++v)
                require(wires[v].to != wires[w].to || wires[v].toPort != wires[w].toPort, "accepted a shared input");
            if (depth[to] < depth[from] + 1) depth[to] = depth[from] + 1, changed = true;
        }
        if (!changed) return;
    }
    require(false, "accepted a cycle");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kv::PatchNode nodes[kv::kMaxPatchNodes + 2];
    static kv::PatchWire wires[kv::kMaxPatchWires + 2];
    Reader in{data, size};
    uint8_t mode = in.byte();
    uint32_t nodeCount = in.byte() % (kv::kMaxPatchNodes + 2);
    uint32_t wireCount = in.byte() % (kv::kMaxPatchWires + 2);

    if (mode & 1) {
        // Raw rows: whatever the bytes say, zero past the input's end.
        std::memset(nodes, 0, sizeof nodes);
        std::memset(wires, 0, sizeof wires);
        size_t rest = size - in.at;
        size_t n = rest < sizeof nodes ? rest : sizeof nodes;
        std::memcpy(nodes, data + in.at, n);
        in.at += n;
        rest = size - in.at;
        std::memcpy(wires, data + in.at, rest < sizeof wires ? rest : sizeof wires);
    } else {
        // Rows built the way editors build them, so that many graphs pass.
        for (uint32_t i = 0; i < nodeCount; ++i) {
            kv::initPatchNode(&nodes[i], in.byte() % 28);
            nodes[i].id = in.byte() % 80;
            uint8_t tweak = in.byte();
            if (tweak & 0x80) nodes[i].params[tweak & 0x4f] = float(int8_t(in.byte())) / 4;
        }
        for (uint32_t w = 0; w < wireCount; ++w) {
            std::memset(&wires[w], 0, sizeof wires[w]);
            wires[w].id = in.byte() % 200;
            wires[w].from = in.byte() % 80;
            wires[w].to = in.byte() % 80;
            uint8_t ports = in.byte();
            wires[w].fromPort = ports & 0x1f;
            wires[w].toPort = ports >> 3;
        }
    }
    for (uint32_t i = 0; i < nodeCount; ++i) (void)kv::PatchNode::pluginId(nodes[i]);
    if (kv::isValidPatch(nodes, nodeCount, wires, wireCount)) checkAccepted(nodes, nodeCount, wires, wireCount);
    return 0;
}
