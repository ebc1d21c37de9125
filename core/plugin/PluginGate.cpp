#include "core/plugin/PluginGate.h"

#include <atomic>

namespace kv {

namespace {

std::atomic<bool> gPluginsAllowed{true};
std::atomic<uint32_t> gPluginHostGeneration{0};
std::atomic<bool> gHostPresent{false};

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

}  // namespace kv
