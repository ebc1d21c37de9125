#include "core/audio/plugins/PluginBank.h"
#include "core/audio/plugins/host/PluginDevice.h"
#include "core/audio/plugins/host/PluginOps.h"
#include "core/model/Document.h"

// Copies a live plugin's state into the song's record, so that saving the
// song, undo and other engines see what the plugin holds now. UI thread.

namespace kv {

namespace {

constexpr uint32_t kFetchTries = 3;

struct StatePart {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    uint32_t capacity = 0;
};

// One part of the state; false when it keeps growing or cannot be held.
bool fetchPart(Allocator* a, PluginOps* ops, uint32_t part, StatePart* out) {
    uint32_t want = ops->getState(ops->user, part, nullptr, 0);
    for (uint32_t attempt = 0; attempt < kFetchTries; ++attempt) {
        if (want == 0) return true;  // an empty part
        if (want > kMaxPluginStateBytes) return false;
        auto* bytes = static_cast<uint8_t*>(a->alloc(a->user, want, 16));
        if (!bytes) return false;
        const uint32_t got = ops->getState(ops->user, part, bytes, want);
        if (got <= want) {
            if (got == 0) {
                a->free(a->user, bytes, want);
                return true;
            }
            *out = StatePart{bytes, got, want};
            return true;
        }
        // The state grew in the meantime: ask again with its new length.
        a->free(a->user, bytes, want);
        want = got;
    }
    return false;
}

void freePart(Allocator* a, StatePart* part) {
    if (part->bytes) a->free(a->user, part->bytes, part->capacity);
    *part = StatePart{};
}

}  // namespace

bool capturePluginState(Document* document, int32_t pluginId, PluginOps* instance) {
    if (!document || !instance || !instance->getState || pluginId <= 0) return false;
    if (!pluginInstanceById(&document->plugins, uint32_t(pluginId))) return false;
    Allocator* a = allocatorOrDefault(document->allocator);
    StatePart processor, controller;
    bool changed = false;
    if (fetchPart(a, instance, 0, &processor) && fetchPart(a, instance, 1, &controller))
        changed = setPluginInstanceState(&document->plugins, uint32_t(pluginId), processor.bytes, processor.length,
                                         controller.bytes, controller.length, 0);
    freePart(a, &processor);
    freePart(a, &controller);
    return changed;
}

}  // namespace kv
