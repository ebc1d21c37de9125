#include "core/audio/engine/DeviceGraph.h"

#include <cmath>
#include <cstring>

#include "core/audio/effects/Processor.h"
#include "core/audio/engine/CaptureNodes.h"
#include "core/audio/engine/ImpulseNodes.h"
#include "core/audio/engine/PluginNodes.h"
#include "core/audio/plugins/host/PluginDevice.h"
#include "core/base/Allocator.h"
#include "core/base/Hash.h"
#include "core/model/Document.h"
#include "core/model/DrumStems.h"
#include "core/model/Patch.h"

namespace kv {

namespace {

float mixGain(float db) { return db <= -60.0f ? 0.0f : std::pow(10.0f, db / 20.0f); }

bool makesStereo(uint32_t kind) {
    const DeviceKindInfo* info = deviceKindInfo(kind);
    return info && info->stereo;
}

bool isWorking(const PatchNode& n) {
    return n.kind != kDeviceSource && n.kind != kDeviceOutput && n.kind != kDeviceMix && !n.bypass;
}

float sourceStemsParameter(const PatchNode& n) {
    const DeviceKindInfo* info = deviceKindInfo(kDeviceSource);
    for (uint32_t i = 0; info && i < info->paramCount && i < kPatchParamSlots; ++i)
        if (std::strcmp(info->params[i].name, "stems") == 0) return n.params[i];
    return 0.0f;
}

float* allocFloats(Allocator* a, uint64_t count) {
    if (count == 0) return nullptr;
    auto* p = static_cast<float*>(a->alloc(a->user, count * sizeof(float), 16));
    if (p) std::memset(p, 0, count * sizeof(float));
    return p;
}

void freeFloats(Allocator* a, float* p, uint64_t count) {
    if (p) a->free(a->user, p, count * sizeof(float));
}

int32_t positionOfId(const uint32_t* order, uint32_t count, const PatchNode* nodes, uint32_t id) {
    for (uint32_t i = 0; i < count; ++i)
        if (nodes[order[i]].id == id) return int32_t(i);
    return -1;
}

// The samples of input `port` of a node, channel k; null means silence.
const float* inputChannel(const DeviceGraph* g, const GraphNode& node, uint32_t port, uint32_t k) {
    const int32_t s = node.inputSource[port];
    if (s < 0) return nullptr;
    const GraphNode& src = g->nodes[s];
    const uint8_t p = node.inputPort[port];
    if (src.kind == kDeviceSource && p > 0 && node.kind == kDeviceMix) {
        if (p >= g->stemCount) return nullptr;
        const uint32_t ch = k < g->sourceChannels ? k : 0;
        return g->inputs[g->sourceChannels * p + ch];
    }
    return src.out[k < src.channels ? k : 0];
}

}  // namespace

uint64_t graphFingerprint(const Document* doc, int32_t owner, uint32_t sourceChannels) {
    uint64_t h = kFnvOffsetBasis;
    const uint8_t sc = uint8_t(sourceChannels);
    h = fnv1a64Continue(h, &sc, 1);
    const PatchNode* nodes = nullptr;
    const PatchWire* wires = nullptr;
    const uint32_t nc = doc->patchesOf(uint32_t(owner), &nodes);
    const uint32_t wc = doc->wiresOf(uint32_t(owner), &wires);
    for (uint32_t i = 0; i < nc; ++i) {
        const PatchNode& n = nodes[i];
        h = fnv1a64Continue(h, &n.id, 4);
        h = fnv1a64Continue(h, &n.kind, 1);
        h = fnv1a64Continue(h, &n.bypass, 1);
        if (n.kind == kDeviceAmp) {
            h = fnv1a64Continue(h, &n.params[8], 4);
            h = fnv1a64Continue(h, &n.params[19], 4);
        } else if (n.kind == kDeviceImpulse) {
            h = fingerprintImpulseNode(h, n, &doc->impulses);
        } else if (n.kind == kDeviceCapture) {
            h = fingerprintCaptureNode(h, n, &doc->captures);
        } else if (n.kind == kDevicePlugin) {
            h = fingerprintPluginNode(h, n, doc);
        }
    }
    for (uint32_t i = 0; i < wc; ++i) {
        const PatchWire& w = wires[i];
        h = fnv1a64Continue(h, &w.from, 4);
        h = fnv1a64Continue(h, &w.to, 4);
        h = fnv1a64Continue(h, &w.fromPort, 1);
        h = fnv1a64Continue(h, &w.toPort, 1);
    }
    return h;
}

DeviceGraph* compileDeviceGraph(const Document* doc, int32_t owner, uint32_t sourceChannels, Allocator* allocator,
                                double sampleRate, uint32_t blockSize, bool kitFlag,
                                const GraphCompileOptions* options) {
    if (!doc || blockSize == 0) return nullptr;
    Allocator* a = allocatorOrDefault(allocator);
    const PatchNode* nodes = nullptr;
    const PatchWire* wires = nullptr;
    const uint32_t nc = doc->patchesOf(uint32_t(owner), &nodes);
    const uint32_t wc = doc->wiresOf(uint32_t(owner), &wires);
    if (nc == 0 || nc > kMaxPatchNodes || !isValidPatch(nodes, nc, wires, wc)) return nullptr;
    bool working = false;
    for (uint32_t i = 0; i < nc; ++i) working = working || isWorking(nodes[i]);
    if (!working) return nullptr;

    // Run order: the first ready node in document order goes next.
    uint32_t incoming[kMaxPatchNodes] = {};
    uint32_t order[kMaxPatchNodes];
    bool placed[kMaxPatchNodes] = {};
    for (uint32_t w = 0; w < wc; ++w)
        for (uint32_t i = 0; i < nc; ++i)
            if (nodes[i].id == wires[w].to) ++incoming[i];
    for (uint32_t k = 0; k < nc; ++k) {
        uint32_t next = nc;
        for (uint32_t i = 0; i < nc && next == nc; ++i)
            if (!placed[i] && incoming[i] == 0) next = i;
        if (next == nc) return nullptr;  // a loop the validity check missed
        placed[next] = true;
        order[k] = next;
        for (uint32_t w = 0; w < wc; ++w)
            if (wires[w].from == nodes[next].id)
                for (uint32_t i = 0; i < nc; ++i)
                    if (nodes[i].id == wires[w].to && incoming[i] > 0) --incoming[i];
    }

    auto* g = static_cast<DeviceGraph*>(a->alloc(a->user, sizeof(DeviceGraph), 8));
    if (!g) return nullptr;
    std::memset(static_cast<void*>(g), 0, sizeof *g);
    g->allocator = a;
    g->blockSize = blockSize;
    g->nodeCount = nc;
    g->sourceChannels = uint8_t(sourceChannels >= 2 ? 2 : 1);
    g->stemCount = 1;
    g->outputSource = -1;
    if (owner > 0 && doc->soundSlotsOf(uint32_t(owner)) > 1) {
        for (uint32_t i = 0; i < nc; ++i)
            if (nodes[i].kind == kDeviceSource) g->stemsOn = sourceStemsParameter(nodes[i]) >= 0.5f;
        g->stemCount = uint8_t(g->stemsOn ? kDetailedStems : kGroupedStems);
        for (uint32_t p = 0; p < 256; ++p) g->laneMap[p] = uint8_t(stemOfPiece(g->stemsOn, p));
    }

    bool failed = false;
    for (uint32_t k = 0; k < nc; ++k) {
        const PatchNode& row = nodes[order[k]];
        GraphNode& n = g->nodes[k];
        n.id = int32_t(row.id);
        n.kind = row.kind;
        n.bypassed = row.bypass != 0;
        n.reusedFrom = 255;
        std::memset(n.inputSource, -1, sizeof n.inputSource);
        for (uint32_t w = 0; w < wc; ++w) {
            if (wires[w].to != row.id || wires[w].toPort >= kGraphInputs) continue;
            n.inputSource[wires[w].toPort] = int8_t(positionOfId(order, nc, nodes, wires[w].from));
            n.inputPort[wires[w].toPort] = wires[w].fromPort;
        }
        uint32_t width = 1, latency = 0;
        for (uint32_t p = 0; p < kGraphInputs; ++p) {
            if (n.inputSource[p] < 0) continue;
            const GraphNode& src = g->nodes[n.inputSource[p]];
            if (src.channels > width) width = src.channels;
            if (src.nodeLatency > latency) latency = src.nodeLatency;
        }
        n.channels = uint8_t(n.bypassed                ? width
                             : row.kind == kDeviceSource ? g->sourceChannels
                             : makesStereo(row.kind)     ? 2
                                                         : width);
        n.nodeLatency = latency;
        if (row.kind == kDevicePlugin) {
            createPluginNode(&n, doc, owner, row, a, sampleRate, blockSize, options);
            if (n.instance && !n.bypassed) n.channels = 2;
        } else if (row.kind == kDeviceMix) {
            for (uint32_t p = 0; p < kGraphInputs; ++p) n.gains[p] = mixGain(row.params[p]);
        } else if (row.kind == kDeviceOutput) {
            g->outputSource = n.inputSource[0];
        } else if (row.kind == kDeviceImpulse) {
            n.instance = createImpulseNode(a, sampleRate, row, &doc->impulses);
        } else if (row.kind == kDeviceCapture) {
            n.instance = createCaptureNode(a, sampleRate, row, &doc->captures, width, blockSize);
        } else if (row.kind != kDeviceSource) {
            PatchNode copy = row;
            if (row.kind == kDeviceAmp && kitFlag) copy.params[11] = 2.0f;
            n.instance = createProcessor(a, sampleRate, copy);
        }
        if (n.instance && !n.bypassed) n.nodeLatency += n.instance->latency;
    }

    // Delay the earlier inputs of each mix so that every path arrives together.
    uint64_t delayFloats = 0;
    for (uint32_t k = 0; k < nc; ++k) {
        GraphNode& n = g->nodes[k];
        if (n.kind != kDeviceMix) continue;
        for (uint32_t p = 0; p < kGraphInputs; ++p) {
            if (n.inputSource[p] < 0) continue;
            const uint32_t l = g->nodes[n.inputSource[p]].nodeLatency;
            if (l < n.nodeLatency) {
                n.inputDelay[p] = n.nodeLatency - l;
                delayFloats += 2ull * n.inputDelay[p];
            }
        }
    }
    if (delayFloats > 0xFFFFFFFFull) failed = true;
    if (!failed && delayFloats) {
        g->delayLength = uint32_t(delayFloats);
        g->delayBlock = allocFloats(a, delayFloats);
        g->scratch = allocFloats(a, 2ull * blockSize);
        failed = !g->delayBlock || !g->scratch;
        float* at = g->delayBlock;
        for (uint32_t k = 0; !failed && k < nc; ++k)
            for (uint32_t p = 0; p < kGraphInputs; ++p)
                if (g->nodes[k].inputDelay[p]) {
                    g->nodes[k].delayRings[p] = at;
                    at += 2ull * g->nodes[k].inputDelay[p];
                }
    }
    g->latency = g->outputSource >= 0 ? g->nodes[g->outputSource].nodeLatency : 0;

    if (!failed && g->stemCount >= 2) {
        g->stemBlockLength = 4u * blockSize * g->stemCount;
        g->stemBlock = allocFloats(a, g->stemBlockLength);
        failed = !g->stemBlock;
        for (uint32_t s = 0; !failed && s < g->stemCount; ++s) {
            g->stemInterleaved[s] = g->stemBlock + 2ull * blockSize * s;
            float* planar = g->stemBlock + 2ull * blockSize * g->stemCount + 2ull * blockSize * s;
            g->stemPlanar[s][0] = planar;
            g->stemPlanar[s][1] = planar + blockSize;
        }
    }
    if (!failed) {
        g->outputBlockLength = 2u * blockSize * (nc - 1);
        g->outputBlock = allocFloats(a, g->outputBlockLength);
        failed = !g->outputBlock;
        float* at = g->outputBlock;
        for (uint32_t k = 0; !failed && k < nc; ++k) {
            if (g->nodes[k].kind == kDeviceOutput) continue;
            g->nodes[k].out[0] = at;
            g->nodes[k].out[1] = at + blockSize;
            at += 2ull * blockSize;
        }
    }
    if (failed) {
        // Plays dry rather than with a half-made graph; borrowed plugins go back.
        handBackDeviceGraph(g, options ? options->current : nullptr);
        return nullptr;
    }
    return g;
}

void destroyDeviceGraph(DeviceGraph* g) {
    if (!g) return;
    Allocator* a = g->allocator;
    for (uint32_t k = 0; k < g->nodeCount && k < 64; ++k) {
        GraphNode& n = g->nodes[k];
        if (n.instance && !n.lent) n.instance->destroy(n.instance->self);
        else if (n.lent == kLentPlugin) PluginDevice::freeWrapper(n.instance);
        n.instance = nullptr;
    }
    freeFloats(a, g->stemBlock, g->stemBlockLength);
    freeFloats(a, g->outputBlock, g->outputBlockLength);
    freeFloats(a, g->delayBlock, g->delayLength);
    if (g->delayBlock || g->scratch) freeFloats(a, g->scratch, 2ull * g->blockSize);
    a->free(a->user, g, sizeof(DeviceGraph));
}

void handBackDeviceGraph(DeviceGraph* g, DeviceGraph* current) {
    if (!g) return;
    for (uint32_t k = 0; k < g->nodeCount; ++k) {
        GraphNode& n = g->nodes[k];
        if (n.reusedFrom == 255) continue;
        if (current && n.reusedFrom < current->nodeCount) {
            GraphNode& old = current->nodes[n.reusedFrom];
            // A wrapper made anew for the borrowed plugin is this graph's own.
            if (old.lent == kLentPlugin) PluginDevice::freeWrapper(n.instance);
            old.lent = 0;
        }
        n.instance = nullptr;
    }
    destroyDeviceGraph(g);
}

void setNodeParameter(DeviceGraph* g, uint32_t position, uint32_t index, float value) {
    if (!g || position >= g->nodeCount) return;
    GraphNode& n = g->nodes[position];
    if (n.kind == kDeviceMix) {
        if (index < kGraphInputs) n.gains[index] = mixGain(value);
        return;
    }
    if (n.instance) n.instance->setParam(n.instance->self, index, value);
}

void compileDeviceGraphRun(DeviceGraph* g, float* const* inputs, uint32_t frames, int32_t* channels) {
    if (frames > g->blockSize) frames = g->blockSize;
    g->inputs = inputs;
    const size_t bytes = size_t(frames) * sizeof(float);
    for (uint32_t k = 0; k < g->nodeCount; ++k) {
        GraphNode& n = g->nodes[k];
        switch (n.kind) {
            case kDeviceSource:
                for (uint32_t c = 0; c < n.channels; ++c)
                    std::memcpy(n.out[c], inputs[c < g->sourceChannels ? c : 0], bytes);
                break;
            case kDeviceOutput:
                break;
            case kDeviceMix: {
                bool written = false;
                for (uint32_t p = 0; p < kGraphInputs; ++p) {
                    if (n.inputSource[p] < 0) continue;
                    const float gain = n.gains[p];
                    for (uint32_t c = 0; c < n.channels; ++c) {
                        const float* src = inputChannel(g, n, p, c);
                        float* dst = n.out[c];
                        if (n.inputDelay[p]) {
                            // Exchange with the ring: what leaves is inputDelay frames old.
                            float* ring = n.delayRings[p] + uint64_t(c) * n.inputDelay[p];
                            if (src) std::memcpy(g->scratch, src, bytes);
                            else std::memset(g->scratch, 0, bytes);
                            uint32_t pos = n.ringPosition[p];
                            for (uint32_t i = 0; i < frames; ++i) {
                                const float old = ring[pos];
                                ring[pos] = g->scratch[i];
                                if (++pos == n.inputDelay[p]) pos = 0;
                                dst[i] = written ? dst[i] + gain * old : gain * old;
                            }
                        } else if (!src) {
                            if (!written) std::memset(dst, 0, bytes);
                        } else if (!written && gain == 1.0f) {
                            std::memcpy(dst, src, bytes);
                        } else {
                            for (uint32_t i = 0; i < frames; ++i) dst[i] = written ? dst[i] + gain * src[i] : gain * src[i];
                        }
                    }
                    // Every channel of one input advances its ring together.
                    if (n.inputDelay[p]) n.ringPosition[p] = uint32_t((n.ringPosition[p] + frames) % n.inputDelay[p]);
                    written = true;
                }
                if (!written)
                    for (uint32_t c = 0; c < n.channels; ++c) std::memset(n.out[c], 0, bytes);
                break;
            }
            default: {
                for (uint32_t c = 0; c < n.channels; ++c) {
                    const float* src = inputChannel(g, n, 0, c);
                    if (src) std::memcpy(n.out[c], src, bytes);
                    else std::memset(n.out[c], 0, bytes);
                }
                if (!n.bypassed && n.instance) n.instance->process(n.instance->self, n.out, n.channels, frames);
                break;
            }
        }
    }
    if (g->outputSource < 0) {
        std::memset(inputs[0], 0, bytes);
        *channels = 1;
        return;
    }
    const GraphNode& o = g->nodes[g->outputSource];
    for (uint32_t c = 0; c < o.channels; ++c) std::memcpy(inputs[c], o.out[c], bytes);
    *channels = o.channels;
}

}  // namespace kv
