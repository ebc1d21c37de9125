#include "core/net/EngineRegistry.h"

#include <atomic>

namespace kv {

namespace {

std::atomic<AudioEngine*> gEngines[kEngineSlots];

}  // namespace

void registerEngine(AudioEngine* engine) {
    if (!engine) return;
    for (std::atomic<AudioEngine*>& slot : gEngines) {
        if (slot.load(std::memory_order_acquire)) continue;
        slot.store(engine, std::memory_order_release);
        return;
    }
}

void unregisterEngine(AudioEngine* engine) {
    if (!engine) return;
    for (std::atomic<AudioEngine*>& slot : gEngines)
        if (slot.load(std::memory_order_acquire) == engine) slot.store(nullptr, std::memory_order_release);
}

AudioEngine* registeredEngine(uint32_t slot) {
    return slot < kEngineSlots ? gEngines[slot].load(std::memory_order_acquire) : nullptr;
}

}  // namespace kv
