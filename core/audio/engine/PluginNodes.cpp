#include "core/audio/engine/PluginNodes.h"

#include <cstring>

#include "core/app/SongIds.h"
#include "core/audio/engine/DeviceGraph.h"
#include "core/audio/plugins/guard/PluginGuard.h"
#include "core/audio/plugins/guard/PluginLists.h"
#include "core/audio/plugins/host/PluginDevice.h"
#include "core/audio/plugins/host/PluginOps.h"
#include "core/base/Hash.h"
#include "core/l10n/LocalText.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Document.h"
#include "core/plugin/PluginGate.h"

namespace kv {

namespace {

const char* ownerName(const Document* doc, int32_t owner) {
    if (owner > 0) {
        if (const Track* t = doc->trackById(uint32_t(owner))) return t->name;
        if (const Bus* b = doc->busById(uint32_t(owner))) return b->name;
    }
    return tr<"Master">();
}

uint32_t reportedLatency(PluginOps* ops) {
    const uint32_t l = ops && ops->latency ? ops->latency(ops->user) : 0;
    return l > kMaxPluginLatency ? kMaxPluginLatency : l;
}

// Takes over the plugin of the same node in the slot's current graph. A
// plugin whose latency changed gets a new wrapper, so that its dry path and
// the graph's latency follow; the plugin itself is never reloaded. A failed
// or stopped one is left behind: the node gets a new instance and slot.
bool borrowPlugin(GraphNode* n, const PatchNode& row, int32_t pluginId, Allocator* a, double rate,
                  uint32_t blockSize, bool timed, DeviceGraph* current) {
    for (uint32_t k = 0; current && k < current->nodeCount; ++k) {
        GraphNode& old = current->nodes[k];
        if (old.kind != kDevicePlugin || old.id != n->id || old.lent || !old.instance ||
            pluginDeviceId(old.instance) != pluginId || pluginDeviceFailed(old.instance))
            continue;
        Processor* instance = old.instance;
        old.lent = kLentInstance;
        PluginOps* ops = pluginDeviceOps(instance);
        if (reportedLatency(ops) != instance->latency) {
            if (Processor* fresh = PluginDevice::create(a, ops, pluginId, &row, blockSize)) {
                PluginDevice* from = asPluginDevice(instance);
                PluginDevice::setGuardSlot(fresh, PluginDevice::guardSlot(instance));
                PluginDevice::setStateId(fresh, PluginDevice::stateId(instance));
                std::memcpy(PluginDevice::changeWatch(fresh), from->watch, sizeof from->watch);
                instance = fresh;
                old.lent = kLentPlugin;
            }
        }
        PluginDevice::setTiming(instance, rate, timed);
        n->instance = instance;
        n->reusedFrom = uint8_t(k);
        n->pluginStatus = kPluginPlaying;
        return true;
    }
    return false;
}

}  // namespace

uint64_t fingerprintPluginNode(uint64_t h, const PatchNode& row, const Document* doc) {
    const uint32_t id = PatchNode::pluginId(row);
    const uint32_t generation = pluginHostGeneration();
    const uint8_t status = pluginHostStatus();
    const uint8_t suspended = doc->hearWithoutPlugins ? 1 : 0;
    h = fnv1a64Continue(h, &id, 4);
    h = fnv1a64Continue(h, &generation, 4);
    h = fnv1a64Continue(h, &status, 1);
    return fnv1a64Continue(h, &suspended, 1);
}

void createPluginNode(GraphNode* n, const Document* doc, int32_t owner, const PatchNode& row, Allocator* a,
                      double rate, uint32_t blockSize, const GraphCompileOptions* options) {
    n->pluginStatus = kPluginNotCreated;
    const int32_t pluginId = int32_t(PatchNode::pluginId(row));
    const PluginInstance* record = pluginInstanceById(const_cast<PluginBank*>(&doc->plugins), uint32_t(pluginId));
    const PluginHostOps* host = activePluginHost();
    if (!record || !host) return;
    const bool offline = options && options->offline;
    if (doc->hearWithoutPlugins && !offline) return;
    const bool timed = !offline;
    if (options && borrowPlugin(n, row, pluginId, a, rate, blockSize, timed, options->current)) return;
    if (isPluginBlocked(doc, &record->ref)) {
        n->pluginStatus = kPluginTurnedOff;
        return;
    }

    SongId song;
    std::memcpy(song.bytes, doc->songId, sizeof song.bytes);
    const char* engineName = options && options->engineName ? options->engineName : "";
    const uint32_t slot = PluginGuard::openSlot(&record->ref, &song, engineName, ownerName(doc, owner));
    if (slot) PluginGuard::mark(slot, uint8_t(kCallLoading));
    PluginRef ref = record->ref;
    uint8_t reason = kPluginCreated;
    PluginOps* ops = host->createInstance(host->user, &ref, record->state, record->stateLen, record->controllerState,
                                          record->controllerLen, rate, blockSize, offline, &reason);
    if (slot) PluginGuard::mark(slot, 0);
    if (!ops) {
        PluginGuard::freeSlot(slot);
        n->pluginStatus = reason != kPluginCreated ? reason : kPluginCreateFailed;
        return;
    }
    Processor* device = PluginDevice::create(a, ops, pluginId, &row, blockSize);
    if (!device) {
        if (ops->destroy) ops->destroy(ops->user);
        PluginGuard::freeSlot(slot);
        n->pluginStatus = kPluginCreateFailed;
        return;
    }
    PluginDevice::setGuardSlot(device, slot);
    PluginDevice::setTiming(device, rate, timed);
    PluginDevice::setStateId(device, record->stateRevision);
    n->instance = device;
    n->pluginStatus = kPluginPlaying;
}

}  // namespace kv
