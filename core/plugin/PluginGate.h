#pragma once

#include <cstdint>

namespace kv {

// The core's plugin gate: whether plugins may be hosted at all, and the
// generation counter that makes every plugin device re-evaluate itself.
// Written by the UI thread; the feature switches read the plugins switch
// from any thread, so the state is atomic.

// The plugins feature switch; true at start.
bool pluginsAllowed();
// Stores the switch; the generation rises only when the value changes.
void setPluginsAllowed(bool allowed);

// Rises whenever something that decides whether plugins play may have
// changed; device-graph hashes include it. Starts at 0.
uint32_t pluginHostGeneration();
void bumpPluginHostGeneration();

// Whether the platform installed a plugin host table; false until it does.
bool hostPresent();

}  // namespace kv
