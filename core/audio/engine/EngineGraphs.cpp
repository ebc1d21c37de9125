#include <cmath>
#include <cstring>

#include "core/audio/effects/Processor.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/DeviceGraph.h"
#include "core/audio/instruments/device/InstrumentDevice.h"

// Device graphs of the engine's slots: compiled on the UI thread when an
// owner's fingerprint changes, posted as commands, installed on the audio
// thread, and handed back through the release ring to be destroyed here.

namespace kv {

namespace {

constexpr int32_t kNoOwner = -1;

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
    EngineCommand c{};
    c.kind = kCommandDeviceParameter;
    c.i0 = int32_t(slot);
    c.i1 = int32_t(position);
    c.c = double(index);
    c.a = double(value);
    return post(&c);
}

void AudioEngine::updateGraphs() {
    for (uint32_t slot = 0; slot < kEngineGraphSlots; ++slot) {
        const int32_t owner = graphOwners[slot];
        // A fingerprint of 0 stands for "no owner": nothing to compile.
        const uint64_t print = owner == kNoOwner ? 0 : graphFingerprint(document, owner, 2) | 1;
        if (print == graphPrints[slot]) {
            pollPlugins(slot);
            continue;
        }
        // Plugins of the graph last posted carry over into the new one.
        const GraphCompileOptions compile{offline, postedGraphs[slot], name};
        DeviceGraph* g = owner == kNoOwner
                             ? nullptr
                             : compileDeviceGraph(document, owner, 2, allocator, sampleRate, blockSize, false, &compile);
        const bool held = graphsPosted >> slot & 1;
        if (!g && !held) {
            graphPrints[slot] = print;  // dry before and after: nothing to post
            continue;
        }
        if (!postGraph(slot, g)) continue;  // the ring is full: tried again at the next update
        graphPrints[slot] = print;
        graphsPosted = g ? graphsPosted | 1u << slot : graphsPosted & ~(1u << slot);
        graphLatency[slot] = g ? g->latency : 0;
        postedGraphs[slot] = g;
        failedPlugins[slot] = 0;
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
