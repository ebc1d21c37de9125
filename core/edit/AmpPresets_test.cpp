#include "core/edit/AmpPresets.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/model/DeviceKinds.h"
#include "core/model/Patch.h"

namespace kv {
namespace {

TEST(AmpPresets, EveryRowIsAValidAmpSetting) {
    ASSERT_EQ(deviceKindInfo(kDeviceAmp)->paramCount, kAmpPresetValues);
    for (uint32_t i = 0; i < ampPresetCount(); ++i) {
        PatchNode node;
        initPatchNode(&node, kDeviceAmp);
        node.id = 1;
        std::memcpy(node.params, ampPreset(i).values, sizeof(float) * kAmpPresetValues);
        EXPECT_TRUE(PatchNode::isValid(node)) << ampPreset(i).name;
        EXPECT_EQ(ampPreset(i).values[kAmpPresetValues], 0.0f);
        EXPECT_EQ(ampPresetByName(ampPreset(i).name), int32_t(i)) << "names are distinct";
    }
}

TEST(AmpPresets, Lookups) {
    EXPECT_EQ(ampPresetCount(), 22u);
    EXPECT_EQ(ampPresetByName("Metal Tight"), 9);
    EXPECT_EQ(ampPresetByName("Metalcore, Miked"), 21);
    EXPECT_EQ(ampPresetByName("metal tight"), -1) << "byte for byte";
    EXPECT_EQ(ampPresetByName(""), -1);
    EXPECT_EQ(ampPresetByName(nullptr), -1);
    EXPECT_STREQ(ampPreset(22).name, "Clean");
    // Spot values that differ between neighbouring rows.
    EXPECT_EQ(ampPreset(8).values[14], 2.0f);   // Metal: tight 2
    EXPECT_EQ(ampPreset(9).values[7], 1.0f);    // Metal Tight: boost on
    EXPECT_EQ(ampPreset(16).values[10], -4.2f); // Clean, Miked: level
    EXPECT_EQ(ampPreset(17).values[21], 3.0f);  // Chime, Miked: mic 3
}

}  // namespace
}  // namespace kv
