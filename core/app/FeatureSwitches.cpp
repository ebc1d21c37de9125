#include "core/app/FeatureSwitches.h"

#include <atomic>
#include <cstring>

#include "core/app/Help.h"
#include "core/audio/effects/CaptureSwitch.h"
#include "core/base/Arena.h"
#include "core/base/Words.h"
#include "core/io/json/Json.h"
#include "core/plugin/PluginGate.h"

namespace kv {

constexpr FeatureInfo kFeatures[kFeatureCount] = {
    {"assistant", 0, 0, "workspace.assistant-pane workspace.assistant-versions workspace.made-with"},
    {"compose", 1, 0, ""},
    {"plugins", 1, 1, ""},
    {"captures", 0, 0, ""},
    {"read_music", 1, 1, "import.pdf import.image-pane import.review import.photos trouble.read-music"},
    {"publish", 1, 0, ""},
    {"practice_scoring", 1, 1, "practising.wait-for-me practising.listen practising.follow-me"},
    {"recording", 1, 1,
     "recording.* listening.recording-lanes listening.video-pane listening.video-picture-only "
     "practising.by-ear together.recordings"},
    {"audio_analysis", 1, 1, "listening.write-tab listening.chords listening.beats listening.stems listening.models"},
    {"cloud", 0, 0,
     "cloud.accounts cloud.age cloud.songs cloud.downloading cloud.cloud-pane cloud.versions "
     "cloud.changes-pane cloud.conflicts cloud.live-editing cloud.share-links cloud.shared-songs "
     "cloud.share-pane cloud.publishing cloud.collections trouble.sign-in"},
};

namespace {

constexpr uint32_t defaultMask() {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < kFeatureCount; ++i) {
        if (kFeatures[i].onByDefault) mask |= 1u << i;
    }
    return mask;
}
constexpr uint32_t kDefaultMask = defaultMask();
static_assert(kDefaultMask == 468);

// Kept in the program image for tools that read the built file; nothing prints it.
[[gnu::used]] constexpr char kBuildMarker[] =
    "zarn-flags release=1 assistant=0/0 compose=1/0 plugins=1/1 captures=0/0 read_music=1/1 "
    "publish=1/0 practice_scoring=1/1 recording=1/1 audio_analysis=1/1 cloud=0/0";

// The marker must tell the same story as the table.
constexpr bool markerMatchesTable() {
    const char* p = kBuildMarker;
    const char* head = "zarn-flags release=1";
    for (; *head; ++head, ++p) {
        if (*p != *head) return false;
    }
    for (const FeatureInfo& feature : kFeatures) {
        if (*p++ != ' ') return false;
        for (const char* n = feature.name; *n; ++n, ++p) {
            if (*p != *n) return false;
        }
        if (*p++ != '=') return false;
        if (*p++ != char('0' + feature.available)) return false;
        if (*p++ != '/') return false;
        if (*p++ != char('0' + feature.onByDefault)) return false;
    }
    return *p == 0;
}
static_assert(markerMatchesTable());

constexpr const char* kRemoteSwitchNames[kRemoteSwitchCount] = {"assistant", "publish", "together_hosting",
                                                                 "compose"};
// The feature each remote switch drives; together_hosting is only stored.
constexpr int32_t kRemoteSwitchFeature[kRemoteSwitchCount] = {kFeatureAssistant, kFeaturePublish, -1,
                                                              kFeatureCompose};

// Constant-initialised, so the start state holds before any code runs.
std::atomic<uint32_t> gFeatureMask{kDefaultMask};
std::atomic<int32_t> gRemoteSwitches[kRemoteSwitchCount] = {-1, -1, -1, -1};
std::atomic<bool> gRemoteSwitchesActive{true};

void receiveRemoteSwitch(uint32_t index, bool on) {
    int32_t value = on ? 1 : 0;
    int32_t before = gRemoteSwitches[index].exchange(value, std::memory_order_acq_rel);
    if (before == value || !gRemoteSwitchesActive.load(std::memory_order_acquire)) return;
    int32_t feature = kRemoteSwitchFeature[index];
    // An unavailable feature refuses to turn on, so the assistant stays off.
    if (feature >= 0) setFeatureEnabled(uint32_t(feature), on);
}

bool topicMatches(const char* topicId, size_t topicLength, const char* pattern, uint32_t patternLength) {
    if (patternLength == topicLength && std::memcmp(pattern, topicId, topicLength) == 0) return true;
    // "prefix.*": the prefix with its dot must begin a longer topic id.
    if (patternLength >= 2 && pattern[patternLength - 1] == '*' && pattern[patternLength - 2] == '.') {
        uint32_t prefixLength = patternLength - 1;
        return prefixLength < topicLength && std::memcmp(pattern, topicId, prefixLength) == 0;
    }
    return false;
}

}  // namespace

int32_t featureIndex(const char* name) {
    if (!name) return -1;
    for (uint32_t i = 0; i < kFeatureCount; ++i) {
        if (std::strcmp(kFeatures[i].name, name) == 0) return int32_t(i);
    }
    return -1;
}

bool featureAvailable(uint32_t feature) { return feature < kFeatureCount && kFeatures[feature].available; }

bool isFeatureEnabled(uint32_t feature) {
    switch (feature) {
        case kFeatureAssistant:
            return false;
        case kFeaturePlugins:
            return pluginsAllowed();
        case kFeatureCaptures:
            return capturesOn();
        default:
            if (feature >= kFeatureCount) return false;
            return (gFeatureMask.load(std::memory_order_acquire) >> feature) & 1u;
    }
}

bool isCloudEnabled() { return (gFeatureMask.load(std::memory_order_acquire) >> kFeatureCloud) & 1u; }

bool setFeatureEnabled(uint32_t feature, bool on) {
    if (feature >= kFeatureCount) return false;
    if (on && !kFeatures[feature].available) return false;
    switch (feature) {
        case kFeatureAssistant:
            break;
        case kFeaturePlugins:
            setPluginsAllowed(on);
            break;
        case kFeatureCaptures:
            setCapturesOn(on);
            break;
        default:
            if (on) {
                gFeatureMask.fetch_or(1u << feature, std::memory_order_acq_rel);
            } else {
                gFeatureMask.fetch_and(~(1u << feature), std::memory_order_acq_rel);
            }
            break;
    }
    return true;
}

uint32_t enabledFeatureMask() {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < kFeatureCount; ++i) {
        if (isFeatureEnabled(i)) mask |= 1u << i;
    }
    return mask;
}

int32_t remoteSwitchIndex(const char* name) {
    if (!name) return -1;
    for (uint32_t i = 0; i < kRemoteSwitchCount; ++i) {
        if (std::strcmp(kRemoteSwitchNames[i], name) == 0) return int32_t(i);
    }
    return -1;
}

int32_t remoteSwitch(uint32_t index) {
    if (index >= kRemoteSwitchCount) return -1;
    return gRemoteSwitches[index].load(std::memory_order_acquire);
}

bool remoteSwitchesActive() { return gRemoteSwitchesActive.load(std::memory_order_acquire); }

void setRemoteSwitchesActive(bool active) {
    if (gRemoteSwitchesActive.exchange(active, std::memory_order_acq_rel) == active) return;
    // Only publish and compose follow the remote switches when they come and go.
    for (uint32_t index : {uint32_t(kRemotePublish), uint32_t(kRemoteCompose)}) {
        int32_t value = gRemoteSwitches[index].load(std::memory_order_acquire);
        if (value < 0) continue;  // nothing received: the feature stays as it is
        uint32_t feature = uint32_t(kRemoteSwitchFeature[index]);
        // Switched off, a received value stops counting and the default (off) returns.
        setFeatureEnabled(feature, active && value == 1);
    }
}

uint32_t applyRemoteSwitches(const char* json, uint64_t length) {
    if (!json || length == 0) return 0;
    Arena arena;
    arena.init(defaultAllocator(), 2048);
    uint32_t count = 0;
    JsonNode* table = jsonParse(json, length, &arena);
    if (table && table->type == kJsonObject) {
        if (JsonNode* switches = table->member("switches")) table = switches;
    }
    if (table && table->type == kJsonObject) {
        for (JsonNode* item = table->firstChild; item; item = item->next) {
            int32_t index = remoteSwitchIndex(item->name);
            if (index < 0 || item->type != kJsonBool) continue;
            receiveRemoteSwitch(uint32_t(index), item->boolValue != 0);
            ++count;
        }
    }
    arena.freeAll();
    return count;
}

int32_t featureOfHelpTopic(uint32_t topic) {
    if (topic >= helpTopicCount()) return -1;
    const HelpTopic& row = helpTopicAt(topic);
    if (row.level != kHelpTopicPage) return -1;
    size_t topicLength = std::strlen(row.id);
    for (uint32_t feature = 0; feature < kFeatureCount; ++feature) {
        const char* cursor = kFeatures[feature].helpTopics;
        const char* pattern = nullptr;
        uint32_t patternLength = 0;
        while (nextWord(&cursor, &pattern, &patternLength)) {
            if (topicMatches(row.id, topicLength, pattern, patternLength)) return int32_t(feature);
        }
    }
    return -1;
}

int32_t featureOfHelpId(const char* commandId) {
    int32_t topic = helpTopicOfCommand(commandId);
    return topic < 0 ? -1 : featureOfHelpTopic(uint32_t(topic));
}

void initFeatureDefaults() {
    gFeatureMask.store(kDefaultMask, std::memory_order_release);
    for (std::atomic<int32_t>& value : gRemoteSwitches) value.store(-1, std::memory_order_release);
    gRemoteSwitchesActive.store(true, std::memory_order_release);
}

}  // namespace kv
