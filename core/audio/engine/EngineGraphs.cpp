#include <cmath>
#include <cstring>

#include "core/audio/effects/Processor.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/DeviceGraph.h"
#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Document.h"

// Device graphs of the engine's slots: compiled on the UI thread when an
// owner's fingerprint changes, posted as commands, installed on the audio
// thread, and handed back through the release ring to be destroyed here.

namespace kv {

namespace {

constexpr int32_t kNoOwner = -1;
// Parameter commands carry the node's run position in the bits above the slot's byte.
constexpr uint32_t kMaxParameterPosition = 255;
constexpr uint32_t kAmpPickupParam = 11;

// The slot's graph fingerprint, told apart by owner and by the kit flag
// (which changes what the amp nodes are compiled with); never 0.
uint64_t slotFingerprint(const Document* doc, int32_t owner, bool kitFlag) {
    uint64_t h = graphFingerprint(doc, owner, 2);
    h ^= uint64_t(int64_t(owner)) * 0x9e3779b97f4a7c15ull;
    if (kitFlag) h ^= 0xd1b54a32d192ed03ull;
    return h | 1;
}

// Every value equal, NaN never (no early exit: the loop stays vectorised).
bool sameParameters(const PatchNode& a, const PatchNode& b) {
    bool same = true;
    for (uint32_t j = 0; j < kPatchParamSlots; ++j) same &= a.params[j] == b.params[j];
    return same;
}

}  // namespace

bool AudioEngine::postGraph(uint32_t slot, DeviceGraph* graph) {
    if (slot >= kEngineGraphSlots) {
        handBackDeviceGraph(graph, nullptr);
        return false;
    }
    EngineCommand c{};
    c.kind = kCommandGraph;
    c.i0 = int32_t(slot);
    c.object = graph;
    if (post(&c) != 0) return true;
    handBackDeviceGraph(graph, postedGraphs[slot]);  // never reached the audio thread
    return false;
}

uint32_t AudioEngine::setDeviceParameter(uint32_t slot, uint32_t position, uint32_t index, float value) {
    if (slot >= kEngineGraphSlots || position > kMaxParameterPosition || index >= kPatchParamSlots) return 0;
    EngineCommand c{};
    c.kind = kCommandDeviceParameter;
    c.i0 = int32_t(slot | position << 8);
    c.i1 = int32_t(index);
    c.a = double(value);
    return post(&c);
}

void AudioEngine::keepSlotNodes(uint32_t slot, int32_t owner, const DeviceGraph* graph) {
    TrackSlot& t = trackSlots[slot];
    t.ownerId = owner;
    const PatchNode* rows = nullptr;
    const uint32_t count = owner == kNoOwner ? 0 : document->patchesOf(uint32_t(owner), &rows);
    t.nodeCount = count < kMaxPatchNodes ? count : kMaxPatchNodes;
    if (t.nodeCount) std::memcpy(static_cast<void*>(t.nodes), rows, t.nodeCount * sizeof(PatchNode));
    t.nodeIdCount = graph ? (graph->nodeCount < kMaxPatchNodes ? graph->nodeCount : kMaxPatchNodes) : 0;
    for (uint32_t k = 0; k < t.nodeIdCount; ++k) t.nodeIds[k] = graph->nodes[k].id;
}

void AudioEngine::postParameterChanges(uint32_t slot) {
    TrackSlot& t = trackSlots[slot];
    if (t.ownerId == kNoOwner) return;
    const bool kit = graphKitFlags >> slot & 1;
    const PatchNode* rows = nullptr;
    const uint32_t count = document->patchesOf(uint32_t(t.ownerId), &rows);
    for (uint32_t i = 0; i < t.nodeCount && i < count; ++i) {
        PatchNode& kept = t.nodes[i];
        const PatchNode& row = rows[i];
        if (kept.id != row.id) continue;
        if (sameParameters(kept, row)) {
            kept = row;
            continue;
        }
        uint32_t position = 0;
        while (position < t.nodeIdCount && t.nodeIds[position] != int32_t(row.id)) ++position;
        const bool compiled = position < t.nodeIdCount;
        for (uint32_t j = 0; j < kPatchParamSlots; ++j) {
            const float v = row.params[j];
            if (!(kept.params[j] != v)) continue;  // NaN counts as a change
            // The graph holds the amp's pickup off for a kit recorded through its pickup.
            const bool held = kit && row.kind == kDeviceAmp && j == kAmpPickupParam;
            if (held || !compiled) kept.params[j] = v;
            else if (position <= kMaxParameterPosition && setDeviceParameter(slot, position, j, v) != 0)
                kept.params[j] = v;  // else the next update posts it again
        }
        kept.x = row.x;
        kept.y = row.y;
    }
}

void AudioEngine::updateGraphs() {
    for (uint32_t slot = 0; slot < kEngineGraphSlots; ++slot) {
        const int32_t owner = graphOwners[slot];
        const bool kit = graphKitFlags >> slot & 1;
        // A fingerprint of 0 stands for "no owner": nothing to compile.
        const uint64_t print = owner == kNoOwner ? 0 : slotFingerprint(document, owner, kit);
        if (print == graphPrints[slot] && owner == trackSlots[slot].ownerId) {
            postParameterChanges(slot);
            pollPlugins(slot);
            continue;
        }
        // Plugins of the graph last posted carry over into the new one.
        const GraphCompileOptions compile{offline, postedGraphs[slot], name};
        DeviceGraph* g = owner == kNoOwner
                             ? nullptr
                             : compileDeviceGraph(document, owner, 2, allocator, sampleRate, blockSize, kit, &compile);
        const bool held = graphsPosted >> slot & 1;
        if (!g && !held) {
            graphPrints[slot] = print;  // dry before and after: nothing to post
            keepSlotNodes(slot, owner, nullptr);
            continue;
        }
        if (!postGraph(slot, g)) continue;  // the ring is full: tried again at the next update
        graphPrints[slot] = print;
        graphsPosted = g ? graphsPosted | 1u << slot : graphsPosted & ~(1u << slot);
        graphLatency[slot] = g ? g->latency : 0;
        postedGraphs[slot] = g;
        failedPlugins[slot] = 0;
        keepSlotNodes(slot, owner, g);
        pollPlugins(slot);
    }
    updateCompensation();
}

void AudioEngine::installGraph(uint32_t slot, DeviceGraph* graph) {
    if (slot >= kEngineGraphSlots) {
        if (graph) pushRelease(kReleaseGraph, graph);
        return;
    }
    if (graph) {
        for (uint32_t k = 0; k < graph->nodeCount; ++k)
            if (Processor* pr = graph->nodes[k].instance) pr->transport = &transportInfo;
    }
    DeviceGraph* old = graphs[slot];
    graphs[slot] = graph;
    if (slot < kEngineChannels) {
        graphMask = uint16_t(graph ? graphMask | 1u << slot : graphMask & ~(1u << slot));
        const uint16_t m = multiInputChannels();
        if (m != multiInput) {
            multiInput = m;
            std::memset(mixSent, 0xFF, sizeof mixSent);  // the channel mix moves in or out of the engine
            syncChannels();
        }
        // Before the old graph goes: no instrument may keep its stem buffers.
        routeDrumParts();
    }
    if (old) pushRelease(kReleaseGraph, old);
}

void AudioEngine::routeDrumParts() {
    const Performance* p = performance;
    uint16_t routed[kInstrumentPlaces] = {};
    for (uint32_t i = 0; p && i < p->tracks.count; ++i) {
        const TrackPlay& t = p->tracks.data[i];
        if (t.kind != kTrackDrums || t.channel >= kEngineChannels || !(multiInput >> t.channel & 1)) continue;
        const int32_t s = playingSlot(t.instrumentClass);
        if (s >= 0) routed[s] = uint16_t(routed[s] | 1u << t.channel);
    }
    for (uint32_t s = 0; s < kInstrumentPlaces; ++s) {
        InstrumentDevice* d = instruments[s];
        if (!d || !d->setLaneOutputs) continue;
        for (uint32_t c = 0; c < kEngineChannels; ++c) {
            const DeviceGraph* g = graphs[c];
            if ((routed[s] >> c & 1) && g)
                d->setLaneOutputs(d->self, uint8_t(c), g->stemInterleaved, g->laneMap, g->stemCount);
            else
                d->setLaneOutputs(d->self, uint8_t(c), nullptr, nullptr, 0);
        }
    }
}

uint64_t AudioEngine::changeLayer(double fadeSeconds, bool fromCommand) {
    const Performance* p = performance;
    float targets[kEngineChannels];
    for (float& t : targets) t = 1.0f;
    const LayerPlay* found = nullptr;
    if (layerId != 0 && p) {
        for (uint32_t i = 0; i < p->layerCount && i < kMaxPlayLayers; ++i)
            if (p->layers[i].layerId == layerId) found = &p->layers[i];
        if (found) std::memcpy(targets, found->level, sizeof targets);
        else layerId = 0;
    }
    const bool wasPending = layerPending;
    layerPending = 0;
    if (p && !found && !layerActive) return 0;
    if (!layerActive) {
        for (float& l : channelLevel) l = 1.0f;
        layerActive = 1;
    }
    double fade;
    if (fromCommand) {
        fade = fadeSeconds >= 0.0 ? fadeSeconds : found ? double(found->fadeSeconds) : double(layerFadeSeconds);
        if (found) layerFadeSeconds = found->fadeSeconds;
    } else {
        if (!wasPending && std::memcmp(targets, layerFadeTo, sizeof targets) == 0) return 0;
        const double left =
            layerFadeFrames ? double(layerFadeFrames - layerFadeElapsed) / sampleRate : 0.0;
        fade = left > 0.02 ? left : 0.02;
    }
    if (playing && !wasPending && fade > 0.0) {
        std::memcpy(layerFadeFrom, channelLevel, sizeof layerFadeFrom);
        std::memcpy(layerFadeTo, targets, sizeof layerFadeTo);
        const double frames = fade * sampleRate + 0.5;
        layerFadeFrames = frames < 1.0 ? 1 : uint64_t(frames);
        layerFadeElapsed = 0;
        return layerFadeFrames;
    }
    std::memcpy(layerFadeFrom, targets, sizeof layerFadeFrom);
    std::memcpy(layerFadeTo, targets, sizeof layerFadeTo);
    uint16_t changed = 0;
    bool allOne = true;
    for (uint32_t c = 0; c < kEngineChannels; ++c) {
        if (channelLevel[c] != targets[c]) changed = uint16_t(changed | 1u << c);
        channelLevel[c] = targets[c];
        allOne = allOne && targets[c] == 1.0f;
    }
    layerFadeFrames = layerFadeElapsed = 0;
    applyChannelMix(changed);
    if (layerId == 0 && allOne) layerActive = 0;
    return 0;
}

void AudioEngine::stepLayerFade() {
    if (layerFadeFrames == 0) return;
    const float p = layerFadeElapsed >= layerFadeFrames ? 1.0f : float(double(layerFadeElapsed) / double(layerFadeFrames));
    uint16_t changed = 0;
    for (uint32_t c = 0; c < kEngineChannels; ++c) {
        const float from = layerFadeFrom[c], to = layerFadeTo[c];
        // The power moves linearly, so the fade keeps equal power.
        const float level = p >= 1.0f || from == to ? to : std::sqrt(from * from + (to * to - from * from) * p);
        if (level != channelLevel[c]) {
            channelLevel[c] = level;
            changed = uint16_t(changed | 1u << c);
        }
    }
    if (p >= 1.0f) layerFadeFrames = layerFadeElapsed = 0;
    applyChannelMix(changed);
    bool allOne = true;
    for (float l : channelLevel) allOne = allOne && l == 1.0f;
    if (layerFadeFrames == 0 && layerId == 0 && allOne) layerActive = 0;
}

}  // namespace kv
