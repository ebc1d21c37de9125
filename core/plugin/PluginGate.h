#pragma once

#include <cstdint>

namespace kv {

struct PluginHostOps;

// The core's plugin gate: whether plugins may be hosted at all, the host
// table the platform installed, and the generation counter that makes
// every plugin device re-evaluate itself.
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

// Installs the platform's host table (copied), or removes it with null;
// either way the generation rises. UI thread.
void pluginHostSet(const PluginHostOps* ops);
// 0 plugins play; 1 no host table (or one that cannot create instances);
// 2 the plugins feature is switched off; 3 turned off in the preferences.
uint8_t pluginHostStatus();
// The installed table while the status is 0, else null. Valid until the
// next pluginHostSet.
const PluginHostOps* activePluginHost();

}  // namespace kv
