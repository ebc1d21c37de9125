#include "core/plugin/PluginGate.h"

#include <gtest/gtest.h>

#include "core/app/Preferences.h"
#include "core/audio/plugins/host/PluginOps.h"

namespace kv {
namespace {

TEST(PluginGate, StartState) {
    EXPECT_TRUE(pluginsAllowed());
    EXPECT_EQ(pluginHostGeneration(), 0u);
    EXPECT_FALSE(hostPresent());
}

TEST(PluginGate, GenerationRisesOnlyWhenTheSwitchChanges) {
    uint32_t start = pluginHostGeneration();
    setPluginsAllowed(true);  // already on
    EXPECT_EQ(pluginHostGeneration(), start);
    setPluginsAllowed(false);
    EXPECT_FALSE(pluginsAllowed());
    EXPECT_EQ(pluginHostGeneration(), start + 1);
    setPluginsAllowed(false);
    EXPECT_EQ(pluginHostGeneration(), start + 1);
    setPluginsAllowed(true);
    EXPECT_TRUE(pluginsAllowed());
    EXPECT_EQ(pluginHostGeneration(), start + 2);
    bumpPluginHostGeneration();
    EXPECT_EQ(pluginHostGeneration(), start + 3);
}

PluginOps* createNothing(void*, PluginRef*, const void*, uint32_t, const void*, uint32_t, double, uint32_t, bool,
                         uint8_t* status) {
    *status = kPluginLoadFailed;
    return nullptr;
}

TEST(PluginGate, HostStatusFollowsTheTableTheSwitchAndThePreferences) {
    Preferences saved;
    copyPreferences(&saved);
    int user = 0;
    PluginHostOps table{};
    table.user = &user;
    table.createInstance = createNothing;
    EXPECT_EQ(pluginHostStatus(), 1);
    EXPECT_EQ(activePluginHost(), nullptr);

    const uint32_t start = pluginHostGeneration();
    pluginHostSet(&table);
    table.user = nullptr;  // the gate keeps its own copy
    EXPECT_TRUE(hostPresent());
    EXPECT_EQ(pluginHostGeneration(), start + 1);
    EXPECT_EQ(pluginHostStatus(), 0);
    ASSERT_NE(activePluginHost(), nullptr);
    EXPECT_EQ(activePluginHost()->user, &user);

    setPluginsAllowed(false);
    EXPECT_EQ(pluginHostStatus(), 2);
    EXPECT_EQ(activePluginHost(), nullptr);
    setPluginsAllowed(true);
    Preferences off = saved;
    off.usePlugins = 0;
    applyPreferences(&off);
    EXPECT_EQ(pluginHostStatus(), 3);
    EXPECT_EQ(activePluginHost(), nullptr);
    applyPreferences(&saved);
    EXPECT_EQ(pluginHostStatus(), 0);

    table.createInstance = nullptr;  // a table that cannot make instances is no host
    pluginHostSet(&table);
    EXPECT_EQ(pluginHostStatus(), 1);
    pluginHostSet(nullptr);
    EXPECT_FALSE(hostPresent());
    EXPECT_EQ(pluginHostStatus(), 1);
    EXPECT_EQ(activePluginHost(), nullptr);
}

}  // namespace
}  // namespace kv
