#include <cstring>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/DeviceGraph.h"
#include "core/audio/plugins/PluginBank.h"
#include "core/audio/plugins/host/PluginDevice.h"
#include "core/audio/plugins/host/PluginOps.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Document.h"

// The plugin instances inside the engine's graphs as the UI thread reaches
// them: through the graphs it last posted, reading only what a compile fixed
// (ids, kinds, lent, status, instance) and calling only the plugins' UI-side
// entries. Failed instances are reported once and otherwise left alone.

namespace kv {

namespace {

constexpr uint8_t kPluginFailedState = 4;
// Unchanged polls after which a plugin's own edits count as settled.
constexpr uint32_t kQuietPolls = 15;

// Calls fn(node) for each plugin node of the posted graphs until it answers true.
template <typename Fn>
void eachPluginNode(const AudioEngine* e, Fn fn) {
    for (uint32_t s = 0; s < kEngineGraphSlots; ++s) {
        DeviceGraph* g = e->postedGraphs[s];
        for (uint32_t k = 0; g && k < g->nodeCount; ++k)
            if (g->nodes[k].kind == kDevicePlugin && fn(g->nodes[k])) return;
    }
}

// The first plugin node of that id that has an instance, or null.
const GraphNode* livePluginNode(const AudioEngine* e, int32_t nodeId) {
    const GraphNode* found = nullptr;
    eachPluginNode(e, [&](const GraphNode& n) {
        if (n.id != nodeId || !n.instance) return false;
        found = &n;
        return true;
    });
    return found;
}

// The instance's plugin when it plays; null when failed or no plugin.
PluginOps* workingPlugin(const GraphNode* n) {
    if (!n || !n->instance || pluginDeviceFailed(n->instance)) return nullptr;
    return pluginDeviceOps(n->instance);
}

}  // namespace

void AudioEngine::setOffline(bool on) {
    offline = on ? 1 : 0;
    eachPluginNode(this, [&](GraphNode& n) {
        if (PluginOps* ops = pluginDeviceOps(n.instance)) {
            // An export may run slower than real time: the guard's limits are for live play.
            PluginDevice::setTiming(n.instance, sampleRate, !on);
            if (ops->setOffline) ops->setOffline(ops->user, on);
        }
        return false;
    });
}

uint8_t AudioEngine::pluginDeviceState(int32_t nodeId, bool* present) const {
    const GraphNode* found = nullptr;
    eachPluginNode(this, [&](const GraphNode& n) {
        if (n.id != nodeId) return false;
        found = &n;
        return true;
    });
    if (present) *present = found != nullptr;
    if (!found) return 0;
    if (found->instance && pluginDeviceFailed(found->instance)) return kPluginFailedState;
    return found->pluginStatus;
}

bool AudioEngine::pluginHasEditor(int32_t nodeId) const {
    PluginOps* ops = workingPlugin(livePluginNode(this, nodeId));
    return ops && ops->hasEditor && ops->hasEditor(ops->user);
}

PluginOps* AudioEngine::pluginInstance(int32_t nodeId) const { return workingPlugin(livePluginNode(this, nodeId)); }

uint32_t AudioEngine::pluginGuardSlot(int32_t nodeId) const {
    const GraphNode* n = livePluginNode(this, nodeId);
    return n ? PluginDevice::guardSlot(n->instance) : 0;
}

uint32_t AudioEngine::savePluginStates() {
    uint32_t count = 0;
    eachPluginNode(this, [&](GraphNode& n) {
        PluginOps* ops = workingPlugin(&n);
        const int32_t id = pluginDeviceId(n.instance);
        if (ops && capturePluginState(document, id, ops)) {
            PluginDevice::setStateId(n.instance, pluginInstanceById(&document->plugins, uint32_t(id))->stateRevision);
            ++count;
        }
        return false;
    });
    if (count) ++document->revision;
    return count;
}

uint32_t AudioEngine::pluginLoads(PluginLoad* out, int32_t max) const {
    uint32_t count = 0;
    if (!out || max <= 0) return 0;
    eachPluginNode(this, [&](const GraphNode& n) {
        if (!n.instance || n.lent || pluginDeviceFailed(n.instance)) return false;
        double seconds = 0.0;
        uint64_t frames = 0;
        if (!PluginDevice::takeStats(n.instance, &seconds, &frames)) return false;
        const double real = sampleRate > 0.0 ? double(frames) / sampleRate : 0.0;
        out[count++] = PluginLoad{n.id, real > 0.0 ? float(seconds / real) : 0.0f};
        return count >= uint32_t(max);
    });
    return count;
}

uint32_t AudioEngine::setPluginParameter(int32_t pluginId, int32_t index, double value) {
    const GraphNode* holder = nullptr;
    eachPluginNode(this, [&](const GraphNode& n) {
        if (!n.instance || pluginDeviceId(n.instance) != pluginId) return false;
        holder = &n;
        return true;
    });
    PluginOps* ops = workingPlugin(holder);
    if (!ops || !ops->setParameter) return 0;
    EngineCommand c;
    std::memset(&c, 0, sizeof c);
    c.kind = kCommandPluginParameter;
    c.a = value;
    c.object = ops;
    c.i1 = index;
    return post(&c);
}

void AudioEngine::pollPlugins(uint32_t slot) {
    DeviceGraph* g = slot < kEngineGraphSlots ? postedGraphs[slot] : nullptr;
    for (uint32_t k = 0; g && k < g->nodeCount; ++k) {
        GraphNode& n = g->nodes[k];
        PluginOps* ops = n.kind == kDevicePlugin ? pluginDeviceOps(n.instance) : nullptr;
        if (!ops) continue;
        if (pluginDeviceFailed(n.instance)) {
            if (k < 64 && !(failedPlugins[slot] >> k & 1)) {
                failedPlugins[slot] |= 1ull << k;
                ++pluginFailureCount;
            }
            continue;
        }
        if (ops->latency && !n.bypassed) {
            uint32_t latency = ops->latency(ops->user);
            if (latency > kMaxPluginLatency) latency = kMaxPluginLatency;
            if (latency != n.instance->latency) graphPrints[slot] = 0;  // compiled again at the next update
        }
        const int32_t id = pluginDeviceId(n.instance);
        PluginInstance* record = pluginInstanceById(&document->plugins, uint32_t(id));
        if (record && record->stateRevision != PluginDevice::stateId(n.instance)) {
            // The song changed the state (undo, a preset, another version): the plugin follows.
            if (ops->setState)
                ops->setState(ops->user, record->state, record->stateLen, record->controllerState,
                              record->controllerLen);
            PluginDevice::setStateId(n.instance, record->stateRevision);
        }
        uint32_t* watch = PluginDevice::changeWatch(n.instance);
        if (!ops->poll || !watch) continue;
        const uint32_t counter = ops->poll(ops->user);
        if (counter != watch[0]) {
            watch[0] = counter;
            watch[1] = 1;
        } else if (watch[1] != 0 && ++watch[1] > kQuietPolls) {
            watch[1] = 0;
            if (capturePluginState(document, id, ops)) {
                PluginDevice::setStateId(n.instance, pluginInstanceById(&document->plugins, uint32_t(id))->stateRevision);
                ++document->revision;
            }
        }
    }
}

}  // namespace kv
