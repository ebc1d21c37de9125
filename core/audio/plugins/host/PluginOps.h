#pragma once

#include <cstdint>

#include "core/audio/plugins/PluginRef.h"

namespace kv {

// The two callback tables between the core and a platform's plugin hosting.
// The core never loads a plugin itself: the platform installs one
// PluginHostOps (pluginHostSet) and every live instance it creates answers
// through its own PluginOps. A null callback means "not offered"; every
// caller tests for null first.

struct PluginParamInfo {
    uint32_t id;
    uint32_t flags;  // bit 0 automatable, 1 hidden, 2 stepped, 3 read-only
    double minimum;  // always 0
    double maximum;  // always 1
    double defaultValue;  // normalized
    char name[64];
    char units[16];
};

// One live plugin instance. Only process and setParameter run on the audio
// thread (or an offline render's thread); everything else runs on the UI
// thread, possibly while the audio thread is inside process.
struct PluginOps {
    void* user;
    uint8_t separate;  // runs in a process of its own
    // In place; false when the plugin failed.
    bool (*process)(void* user, float** channels, uint32_t channelCount, uint32_t frames);
    void (*setParameter)(void* user, uint32_t parameterId, double normalizedValue);
    uint32_t (*latency)(void* user);
    // Part 0 processor, 1 controller; answers the whole length, copying only
    // when it fits the capacity; 0 for an empty part or a failed read.
    uint32_t (*getState)(void* user, uint32_t part, void* buffer, uint32_t capacity);
    bool (*setState)(void* user, const void* processorState, uint32_t processorLength, const void* controllerState,
                     uint32_t controllerLength);
    // A counter that changes whenever the plugin's state may have changed.
    uint32_t (*poll)(void* user);
    uint32_t (*parameterCount)(void* user);
    bool (*parameterInfo)(void* user, uint32_t index, PluginParamInfo* out);
    double (*parameterValue)(void* user, uint32_t parameterId);
    bool (*parameterText)(void* user, uint32_t parameterId, double normalizedValue, char* out, uint32_t size);
    void (*setOffline)(void* user, bool offline);
    bool (*hasEditor)(void* user);
    void* (*openEditor)(void* user, void* parentWindow, int32_t* width, int32_t* height);
    void (*closeEditor)(void* user);
    // Frees everything of the instance, this table included.
    void (*destroy)(void* user);
    uint32_t (*programCount)(void* user);
    bool (*programName)(void* user, uint32_t index, char* name, uint32_t nameSize, char* second, uint32_t secondSize);
    bool (*selectProgram)(void* user, uint32_t index);
};

// createInstance's status: 0 done, 1 not installed, 2 the saved state was
// refused, 3 blocked or failed to load (also when nothing else is said).
constexpr uint8_t kPluginCreated = 0;
constexpr uint8_t kPluginNotInstalled = 1;
constexpr uint8_t kPluginStateRefused = 2;
constexpr uint8_t kPluginLoadFailed = 3;

struct PluginDetail;

// The platform's plugin registry. UI thread only.
struct PluginHostOps {
    void* user;
    bool (*isUsable)(void* user, const PluginRef* ref);
    // A ready instance (state restored, set up for the rate and block size,
    // active), with ref's name, vendor and version refreshed; or null and a status.
    PluginOps* (*createInstance)(void* user, PluginRef* ref, const void* processorState, uint32_t processorLength,
                                 const void* controllerState, uint32_t controllerLength, double sampleRate,
                                 uint32_t maxFrames, bool offline, uint8_t* status);
    uint32_t (*count)(void* user);
    bool (*at)(void* user, uint32_t index, PluginRef* out);
    uint32_t (*problemCount)(void* user);
    bool (*problemAt)(void* user, uint32_t index, PluginDetail* out);
    bool (*scanState)(void* user, int32_t* done, int32_t* total);
    void (*rescan)(void* user);
    void (*allow)(void* user, const char* key);
};

}  // namespace kv
