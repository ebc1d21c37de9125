#pragma once

#include <atomic>
#include <cstdint>

#include "core/audio/effects/Processor.h"

namespace kv {

struct Allocator;
struct Document;
struct PatchNode;
struct PluginOps;

// Latency a plugin may claim at most; its dry path is delayed by as much.
constexpr uint32_t kMaxPluginLatency = 1048576;

// A hosted plugin instance as a device of a graph (kind plugin): the graph
// runs it through the Processor header like any built-in effect. Around the
// plugin it keeps a dry copy delayed by the plugin's latency (the device's
// trim and mix, and what plays when the plugin fails), times every call for
// the plugin guard, and counts processing time for the statistics.
// process runs on the audio thread; everything else on the UI thread.
struct PluginDevice {
    Processor header;
    Allocator* allocator;
    PluginOps* instance;  // owned
    int32_t pluginId;     // the song's plugin state record
    int32_t stateRevision;  // that record's revision last restored or captured
    uint32_t watch[2];      // last poll counter, unchanged polls since
    uint32_t maxFrames;
    float gain;
    float mix;
    float* dry;    // 2 x maxFrames: left, then right
    float* delay;  // 2 x delayLength, or null
    uint32_t delayLength;
    uint32_t delayPosition;
    uint32_t guardNumber;  // plugin guard slot, 0 unguarded
    double sampleRate;
    uint32_t lateBlocks;
    std::atomic<uint8_t> timed;  // the guard's limits apply (not while rendering offline)
    std::atomic<uint32_t> failed;  // sticky
    std::atomic<uint64_t> processNanoseconds;
    std::atomic<uint64_t> processFrames;

    // Null for a null instance or process callback, or when memory runs out
    // (the instance is then the caller's to destroy). Trim and mix come from
    // the node's parameters 2 and 3; a null node gives 0 dB and full mix.
    static Processor* create(Allocator* allocator, PluginOps* instance, int32_t pluginId, const PatchNode* node,
                             uint32_t maxFrames);
    // Audio thread: one block in place, at most maxFrames of it.
    static void process(void* self, float** channels, uint32_t channelCount, uint32_t frames);
    // 2 trim (dB), 3 mix (%); other indexes are ignored.
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    // Destroys the instance (marked as loading for the guard), frees its
    // guard slot, then the wrapper. UI thread.
    static void destroy(void* self);
    // Frees the wrapper only: the instance and its guard slot live on in a
    // newer wrapper. UI thread.
    static void freeWrapper(Processor* device);

    // Setters and getters; neutral for any processor that is not a plugin device.
    static void setTiming(Processor* device, double sampleRate, bool timed);
    static void setGuardSlot(Processor* device, uint32_t slot);
    static uint32_t guardSlot(const Processor* device);
    static void setStateId(Processor* device, int32_t stateId);
    static int32_t stateId(const Processor* device);
    // The engine's watch of the poll counter: {last counter, unchanged polls}.
    static uint32_t* changeWatch(Processor* device);
    // Plugin seconds and frames processed since the last take; false (zeros)
    // for other processors.
    static bool takeStats(Processor* device, double* seconds, uint64_t* frames);
};

// The device behind a processor, or null when it is no plugin device.
PluginDevice* asPluginDevice(const Processor* processor);
PluginOps* pluginDeviceOps(const Processor* processor);
int32_t pluginDeviceId(const Processor* processor);
// The plugin failed or the guard stopped it.
bool pluginDeviceFailed(const Processor* processor);

// Copies the instance's state into the song's record of pluginId; true when
// the record received a state that differs from the one it held (its
// revision then rose). UI thread.
bool capturePluginState(Document* document, int32_t pluginId, PluginOps* instance);

}  // namespace kv
