#include "core/plugin/PluginGate.h"

#include <atomic>

#include "core/app/Preferences.h"
#include "core/audio/plugins/host/PluginOps.h"

namespace kv {

namespace {

std::atomic<bool> gPluginsAllowed{true};
std::atomic<uint32_t> gPluginHostGeneration{0};
std::atomic<bool> gHostPresent{false};
PluginHostOps gHost{};  // UI thread only

}  // namespace

bool pluginsAllowed() { return gPluginsAllowed.load(std::memory_order_acquire); }

void setPluginsAllowed(bool allowed) {
    if (gPluginsAllowed.load(std::memory_order_relaxed) == allowed) return;
    // Bump first so that whoever sees the new switch also sees a new generation.
    bumpPluginHostGeneration();
    gPluginsAllowed.store(allowed, std::memory_order_release);
}

uint32_t pluginHostGeneration() { return gPluginHostGeneration.load(std::memory_order_acquire); }

void bumpPluginHostGeneration() { gPluginHostGeneration.fetch_add(1, std::memory_order_acq_rel); }

bool hostPresent() { return gHostPresent.load(std::memory_order_acquire); }

void pluginHostSet(const PluginHostOps* ops) {
    bumpPluginHostGeneration();
    gHost = ops ? *ops : PluginHostOps{};
    gHostPresent.store(ops != nullptr, std::memory_order_release);
}

uint8_t pluginHostStatus() {
    if (!hostPresent() || !gHost.createInstance) return 1;
    if (!pluginsAllowed()) return 2;
    if (!preferences()->usePlugins) return 3;
    return 0;
}

const PluginHostOps* activePluginHost() { return pluginHostStatus() == 0 ? &gHost : nullptr; }

}  // namespace kv
