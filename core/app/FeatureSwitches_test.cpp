#include "core/app/FeatureSwitches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include "core/app/Help.h"
#include "core/plugin/PluginGate.h"

namespace kv {
namespace {

constexpr uint32_t kStartMask = 468;  // plugins, read_music, practice_scoring, recording, audio_analysis

class FeatureSwitches : public ::testing::Test {
protected:
    void SetUp() override { restore(); }
    void TearDown() override { restore(); }
    static void restore() {
        initFeatureDefaults();
        setPluginsAllowed(true);
    }
};

uint32_t apply(const char* json) { return applyRemoteSwitches(json, std::strlen(json)); }

TEST_F(FeatureSwitches, StartState) {
    EXPECT_EQ(enabledFeatureMask(), kStartMask);
    EXPECT_FALSE(isCloudEnabled());
    for (uint32_t i = 0; i < kRemoteSwitchCount; ++i) EXPECT_EQ(remoteSwitch(i), -1);
    EXPECT_EQ(remoteSwitch(kRemoteSwitchCount), -1);
    EXPECT_TRUE(remoteSwitchesActive());
}

TEST_F(FeatureSwitches, NamesAreCaseSensitive) {
    struct Case {
        const char* name;
        int32_t feature;
    };
    const Case cases[] = {
        {"cloud", 9}, {"Cloud", -1}, {"assistant", 0}, {"read_music", 4}, {"read-music", -1},
        {"audio_analysis", 8}, {"", -1}, {nullptr, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(featureIndex(c.name), c.feature) << (c.name ? c.name : "null");

    EXPECT_EQ(remoteSwitchIndex("together_hosting"), 2);
    EXPECT_EQ(remoteSwitchIndex("compose"), 3);
    EXPECT_EQ(remoteSwitchIndex("Compose"), -1);
    EXPECT_EQ(remoteSwitchIndex("cloud"), -1);
    EXPECT_EQ(remoteSwitchIndex(nullptr), -1);
}

TEST_F(FeatureSwitches, UnavailableFeaturesNeverTurnOn) {
    EXPECT_FALSE(setFeatureEnabled(kFeatureCloud, true));
    EXPECT_EQ(enabledFeatureMask(), kStartMask);
    EXPECT_FALSE(isCloudEnabled());
    EXPECT_TRUE(setFeatureEnabled(kFeatureCloud, false));

    EXPECT_FALSE(setFeatureEnabled(kFeatureAssistant, true));
    EXPECT_TRUE(setFeatureEnabled(kFeatureAssistant, false));
    EXPECT_FALSE(setFeatureEnabled(kFeatureCaptures, true));
    EXPECT_TRUE(setFeatureEnabled(kFeatureCaptures, false));
    EXPECT_FALSE(isFeatureEnabled(kFeatureCaptures));
    EXPECT_EQ(enabledFeatureMask(), kStartMask);

    EXPECT_FALSE(setFeatureEnabled(kFeatureCount, false));
    EXPECT_FALSE(isFeatureEnabled(kFeatureCount));
    EXPECT_FALSE(featureAvailable(kFeatureCount));
    EXPECT_TRUE(featureAvailable(kFeatureCompose));
    EXPECT_FALSE(featureAvailable(kFeatureCloud));
}

TEST_F(FeatureSwitches, MaskBitsFollowTheSetter) {
    EXPECT_TRUE(setFeatureEnabled(kFeatureCompose, true));
    EXPECT_TRUE(isFeatureEnabled(kFeatureCompose));
    EXPECT_EQ(enabledFeatureMask(), kStartMask | 2u);
    EXPECT_TRUE(setFeatureEnabled(kFeatureRecording, false));
    EXPECT_FALSE(isFeatureEnabled(kFeatureRecording));
    EXPECT_EQ(enabledFeatureMask(), (kStartMask | 2u) & ~(1u << 7));
    initFeatureDefaults();
    EXPECT_EQ(enabledFeatureMask(), kStartMask);
}

TEST_F(FeatureSwitches, PluginsSwitchLivesInThePluginGate) {
    uint32_t start = pluginHostGeneration();
    EXPECT_TRUE(setFeatureEnabled(kFeaturePlugins, true));  // already on
    EXPECT_EQ(pluginHostGeneration(), start);
    EXPECT_TRUE(setFeatureEnabled(kFeaturePlugins, false));
    EXPECT_FALSE(pluginsAllowed());
    EXPECT_FALSE(isFeatureEnabled(kFeaturePlugins));
    EXPECT_EQ(enabledFeatureMask(), kStartMask & ~(1u << 2));
    EXPECT_TRUE(setFeatureEnabled(kFeaturePlugins, true));
    EXPECT_TRUE(isFeatureEnabled(kFeaturePlugins));
    EXPECT_EQ(pluginHostGeneration(), start + 2);

    setPluginsAllowed(false);  // the gate's own setter is seen through the switch
    EXPECT_FALSE(isFeatureEnabled(kFeaturePlugins));
}

TEST_F(FeatureSwitches, ApplyRemoteSwitches) {
    struct Case {
        const char* json;
        uint32_t count;
        int32_t remote[kRemoteSwitchCount];  // assistant, publish, together_hosting, compose
        uint32_t mask;
    };
    const Case cases[] = {
        {R"({"switches": {"compose": true, "publish": 1, "other": true}})", 1, {-1, -1, -1, 1}, kStartMask | 2u},
        {R"({"assistant": true})", 1, {1, -1, -1, -1}, kStartMask},
        {R"({"publish": true, "together_hosting": false})", 2, {-1, 1, 0, -1}, kStartMask | 32u},
        {R"({"publish": false})", 1, {-1, 0, -1, -1}, kStartMask},
        {R"({"compose": true, "compose": false})", 2, {-1, -1, -1, 0}, kStartMask},
        {R"({"switches": {}, "publish": true})", 0, {-1, -1, -1, -1}, kStartMask},
        {R"({"switches": 3, "publish": true})", 0, {-1, -1, -1, -1}, kStartMask},
        {R"({"Publish": true, "compose": "true", "publish": null})", 0, {-1, -1, -1, -1}, kStartMask},
        {R"([{"publish": true}])", 0, {-1, -1, -1, -1}, kStartMask},
        {R"({"publish": true)", 0, {-1, -1, -1, -1}, kStartMask},
        {"true", 0, {-1, -1, -1, -1}, kStartMask},
        {"", 0, {-1, -1, -1, -1}, kStartMask},
    };
    for (const Case& c : cases) {
        initFeatureDefaults();
        EXPECT_EQ(apply(c.json), c.count) << c.json;
        for (uint32_t i = 0; i < kRemoteSwitchCount; ++i) EXPECT_EQ(remoteSwitch(i), c.remote[i]) << c.json << " " << i;
        EXPECT_EQ(enabledFeatureMask(), c.mask) << c.json;
        EXPECT_FALSE(isFeatureEnabled(kFeatureAssistant));
    }
    EXPECT_EQ(applyRemoteSwitches(nullptr, 10), 0u);
    // Only the given length is read.
    const char* longer = R"({"publish": true}{"compose": true})";
    EXPECT_EQ(applyRemoteSwitches(longer, 17), 1u);
    EXPECT_EQ(remoteSwitch(kRemotePublish), 1);
    EXPECT_EQ(remoteSwitch(kRemoteCompose), -1);
}

TEST_F(FeatureSwitches, OnlyAChangedRemoteValueMovesTheFeature) {
    EXPECT_EQ(apply(R"({"publish": true})"), 1u);
    EXPECT_TRUE(isFeatureEnabled(kFeaturePublish));
    setFeatureEnabled(kFeaturePublish, false);  // the user's choice since
    EXPECT_EQ(apply(R"({"publish": true})"), 1u);
    EXPECT_FALSE(isFeatureEnabled(kFeaturePublish));
    EXPECT_EQ(apply(R"({"publish": false})"), 1u);
    EXPECT_EQ(apply(R"({"publish": true})"), 1u);
    EXPECT_TRUE(isFeatureEnabled(kFeaturePublish));
}

TEST_F(FeatureSwitches, InactiveRemoteSwitchesAreStoredThenApplied) {
    setRemoteSwitchesActive(false);
    EXPECT_FALSE(remoteSwitchesActive());
    EXPECT_EQ(apply(R"({"publish": true, "compose": true, "assistant": true})"), 3u);
    EXPECT_EQ(remoteSwitch(kRemotePublish), 1);
    EXPECT_EQ(remoteSwitch(kRemoteCompose), 1);
    EXPECT_EQ(enabledFeatureMask(), kStartMask);

    setRemoteSwitchesActive(true);
    EXPECT_EQ(enabledFeatureMask(), kStartMask | 2u | 32u);

    // A received off value clears the feature when the switches come back.
    setRemoteSwitchesActive(false);
    EXPECT_EQ(enabledFeatureMask(), kStartMask);
    EXPECT_EQ(apply(R"({"compose": false})"), 1u);
    setFeatureEnabled(kFeatureCompose, true);
    setRemoteSwitchesActive(true);
    EXPECT_FALSE(isFeatureEnabled(kFeatureCompose));
    EXPECT_TRUE(isFeatureEnabled(kFeaturePublish));

    // Turning active when already active changes nothing.
    setFeatureEnabled(kFeatureCompose, true);
    setRemoteSwitchesActive(true);
    EXPECT_TRUE(isFeatureEnabled(kFeatureCompose));
}

TEST_F(FeatureSwitches, DeactivationLeavesFeaturesWithoutRemoteValues) {
    setFeatureEnabled(kFeaturePublish, true);
    setFeatureEnabled(kFeatureCompose, true);
    EXPECT_EQ(apply(R"({"compose": true})"), 1u);
    setRemoteSwitchesActive(false);
    EXPECT_TRUE(isFeatureEnabled(kFeaturePublish));  // nothing received for it
    EXPECT_FALSE(isFeatureEnabled(kFeatureCompose));
    setFeatureEnabled(kFeatureCompose, true);
    setRemoteSwitchesActive(false);  // no change of the flag: nothing happens
    EXPECT_TRUE(isFeatureEnabled(kFeatureCompose));
}

TEST_F(FeatureSwitches, FeatureOfHelpTopic) {
    struct Case {
        const char* row;
        int32_t feature;
    };
    const Case cases[] = {
        {"recording.takes", 7},
        {"recording.input", 7},
        {"listening.video-pane", 7},
        {"together.recordings", 7},
        {"workspace.made-with", 0},
        {"import.review", 4},
        {"practising.follow-me", 6},
        {"listening.models", 8},
        {"cloud.age", 9},
        {"trouble.sign-in", 9},
        {"start.home", -1},
        {"listening.youtube", -1},
        {"recording-audio", -1},        // a chapter
        {"recording-audio/takes", -1},  // a section
    };
    for (const Case& c : cases) {
        int32_t index = helpTopicIndex(c.row);
        ASSERT_GE(index, 0) << c.row;
        EXPECT_EQ(featureOfHelpTopic(uint32_t(index)), c.feature) << c.row;
    }
    EXPECT_EQ(featureOfHelpTopic(helpTopicCount()), -1);
    EXPECT_EQ(featureOfHelpTopic(UINT32_MAX), -1);
}

TEST_F(FeatureSwitches, EveryOwnedHelpTopicExists) {
    for (uint32_t feature = 0; feature < kFeatureCount; ++feature) {
        std::istringstream words(kFeatures[feature].helpTopics);
        std::string id;
        while (words >> id) {
            if (id.size() > 2 && id.compare(id.size() - 2, 2, ".*") == 0) continue;
            int32_t index = helpTopicIndex(id.c_str());
            ASSERT_GE(index, 0) << id;
            EXPECT_EQ(featureOfHelpTopic(uint32_t(index)), int32_t(feature)) << id;
        }
    }
}

TEST_F(FeatureSwitches, FeatureOfCommand) {
    EXPECT_EQ(featureOfHelpId("view.video"), 7);
    EXPECT_EQ(featureOfHelpId("practice.listen"), 6);
    EXPECT_EQ(featureOfHelpId("cloud.publish"), 9);
    EXPECT_EQ(featureOfHelpId("app.home"), -1);
    EXPECT_EQ(featureOfHelpId("no.such-command"), -1);
    EXPECT_EQ(featureOfHelpId(nullptr), -1);
}

TEST_F(FeatureSwitches, ReadersOnOtherThreadsSeeWholeStates) {
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> badReads{0};
    std::thread reader([&] {
        // Bits nobody toggles here must read the same throughout.
        constexpr uint32_t kSteady = (1u << 4) | (1u << 6) | (1u << 7) | (1u << 8);
        while (!stop.load()) {
            uint32_t mask = enabledFeatureMask();
            if ((mask & kSteady) != kSteady || (mask & ((1u << 0) | (1u << 3) | (1u << 9)))) ++badReads;
            if (isFeatureEnabled(kFeatureCloud) || !isFeatureEnabled(kFeatureReadMusic)) ++badReads;
            (void)isFeatureEnabled(kFeatureCompose);
            (void)isFeatureEnabled(kFeaturePlugins);
        }
    });
    uint32_t start = pluginHostGeneration();
    for (int i = 0; i < 20000; ++i) {
        setFeatureEnabled(kFeatureCompose, i % 2 == 0);
        setFeatureEnabled(kFeaturePlugins, i % 2 != 0);
        setFeatureEnabled(kFeaturePublish, i % 3 == 0);
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(badReads.load(), 0u);
    EXPECT_EQ(pluginHostGeneration(), start + 20000u);
    EXPECT_TRUE(pluginsAllowed());
}

}  // namespace
}  // namespace kv
