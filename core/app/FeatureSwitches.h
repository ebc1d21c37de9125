#pragma once

#include <cstdint>

namespace kv {

// The larger features a build offers, and which of them are on. The mask and
// the remote switches are atomics: any thread may ask, the UI thread writes.

enum Feature : uint32_t {
    kFeatureAssistant = 0,
    kFeatureCompose = 1,
    kFeaturePlugins = 2,
    kFeatureCaptures = 3,
    kFeatureReadMusic = 4,
    kFeaturePublish = 5,
    kFeaturePracticeScoring = 6,
    kFeatureRecording = 7,
    kFeatureAudioAnalysis = 8,
    kFeatureCloud = 9,
};
constexpr uint32_t kFeatureCount = 10;

struct FeatureInfo {
    const char* name;
    uint8_t available;    // a feature the build does not offer never turns on
    uint8_t onByDefault;
    // Help topic ids the feature owns, blank-separated; "prefix.*" covers
    // every topic whose id begins with "prefix.".
    const char* helpTopics;
};
extern const FeatureInfo kFeatures[kFeatureCount];

// Remote switches the service side may send, in this order.
enum RemoteSwitch : uint32_t {
    kRemoteAssistant = 0,
    kRemotePublish = 1,
    kRemoteTogetherHosting = 2,
    kRemoteCompose = 3,
};
constexpr uint32_t kRemoteSwitchCount = 4;

// The feature number of a name (case-sensitive); -1 for others and null.
int32_t featureIndex(const char* name);
bool featureAvailable(uint32_t feature);
bool isFeatureEnabled(uint32_t feature);
bool isCloudEnabled();
// False for an unknown feature or for turning on one the build does not offer.
bool setFeatureEnabled(uint32_t feature, bool on);
// Bit n set when isFeatureEnabled(n).
uint32_t enabledFeatureMask();

int32_t remoteSwitchIndex(const char* name);
// -1 nothing received, 0 off, 1 on; -1 for an unknown index.
int32_t remoteSwitch(uint32_t index);
bool remoteSwitchesActive();
// While inactive, received values are stored but leave the features alone.
void setRemoteSwitchesActive(bool active);
// Reads {"switches": {name: bool, ...}} or {name: bool, ...}; answers how
// many known switches with boolean values were read.
uint32_t applyRemoteSwitches(const char* json, uint64_t length);

// The feature that owns a help topic row, or -1.
int32_t featureOfHelpTopic(uint32_t topic);
// The feature of the help topic that explains a command, or -1.
int32_t featureOfHelpId(const char* commandId);

// Puts the mask and the remote switches back to their start state (which they
// already hold before any code runs).
void initFeatureDefaults();

}  // namespace kv
