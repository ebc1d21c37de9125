#pragma once

#include <cstdint>

namespace kv {

struct AudioEngine;

// The song engines that exist in the process: 64 slots, a free one null.
// Registering and unregistering run on the UI thread; the slots are atomics
// so that a reader elsewhere never sees a torn pointer.
constexpr uint32_t kEngineSlots = 64;

// Puts the engine into the first free slot; nothing when all are taken.
void registerEngine(AudioEngine* engine);
// Clears every slot that holds the engine.
void unregisterEngine(AudioEngine* engine);
// The engine in a slot, null for a free slot or a slot past the table.
AudioEngine* registeredEngine(uint32_t slot);

}  // namespace kv
