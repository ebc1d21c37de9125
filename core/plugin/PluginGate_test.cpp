#include "core/plugin/PluginGate.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kv
