#include "core/audio/effects/CaptureQuality.h"

#include <gtest/gtest.h>

#include "core/model/DeviceKinds.h"
#include "core/model/Patch.h"

namespace kv {
namespace {

TEST(CaptureQuality, LiteFullAndAutoUnderTheLightSwitch) {
    PatchNode node;
    initPatchNode(&node, kDeviceCapture);
    const int32_t quality = deviceParamIndex(kDeviceCapture, "quality");
    ASSERT_GE(quality, 0);
    struct Case {
        float value;
        bool light;
        bool want;
    } cases[] = {
        {2, false, true}, {2, true, true},   // Lite
        {1, false, false}, {1, true, false}, // Full
        {0, false, false}, {0, true, true},  // Auto follows the switch
        {7, true, false},                    // no such choice
    };
    for (const Case& c : cases) {
        node.params[quality] = c.value;
        setCaptureLight(c.light);
        EXPECT_EQ(captureLight(), c.light);
        EXPECT_EQ(captureQualityLight(node.params), c.want) << c.value << " light " << c.light;
    }
    setCaptureLight(true);
    EXPECT_TRUE(captureQualityLight(nullptr)) << "the default is Auto";
    setCaptureLight(false);
    EXPECT_FALSE(captureQualityLight(nullptr));
}

}  // namespace
}  // namespace kv
