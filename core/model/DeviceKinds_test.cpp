#include "core/model/DeviceKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "core/l10n/L10nTesting.h"

namespace kv {
namespace {

TEST(DeviceKinds, RowsExistForOneToTwentySix) {
    EXPECT_EQ(deviceKindInfo(0), nullptr);
    EXPECT_EQ(deviceKindInfo(27), nullptr);
    EXPECT_EQ(deviceKindInfo(0xffffffffu), nullptr);
    std::set<std::string> names;
    for (uint32_t k = 1; k <= kDeviceKindCount; ++k) {
        const DeviceKindInfo* info = deviceKindInfo(k);
        ASSERT_NE(info, nullptr) << k;
        EXPECT_TRUE(names.insert(info->name).second) << info->name;
        EXPECT_EQ(deviceKindByName(info->name), k);
        EXPECT_EQ(info->params == nullptr, info->paramCount == 0) << info->name;
    }
    EXPECT_EQ(kDeviceKindCount, 26u);
}

TEST(DeviceKinds, PortsAndFlags) {
    for (uint32_t k = 1; k <= kDeviceKindCount; ++k) {
        const DeviceKindInfo* info = deviceKindInfo(k);
        uint32_t in = 1, out = 1;
        if (k == kDeviceSource) in = 0, out = 16;
        if (k == kDeviceOutput) in = 1, out = 0;
        if (k == kDeviceMix) in = 16, out = 1;
        EXPECT_EQ(info->inputs, in) << info->name;
        EXPECT_EQ(info->outputs, out) << info->name;
        EXPECT_EQ(info->fixed, k == kDeviceSource || k == kDeviceOutput) << info->name;
    }
    std::set<uint32_t> stereo;
    for (uint32_t k = 1; k <= kDeviceKindCount; ++k)
        if (deviceKindInfo(k)->stereo) stereo.insert(k);
    EXPECT_EQ(stereo, (std::set<uint32_t>{kDeviceReverb, kDeviceDelay, kDeviceChorus, kDevicePhaser, kDeviceFlanger,
                                          kDeviceTremolo, kDeviceWidener, kDeviceHall}));
}

TEST(DeviceKinds, EveryDefaultLiesInItsRange) {
    uint32_t params = 0, choices = 0;
    for (uint32_t k = 1; k <= kDeviceKindCount; ++k) {
        const DeviceKindInfo* info = deviceKindInfo(k);
        std::set<std::string> keys;
        for (uint32_t i = 0; i < info->paramCount; ++i) {
            const DeviceParam& p = info->params[i];
            SCOPED_TRACE(std::string(info->name) + "." + p.name);
            EXPECT_TRUE(keys.insert(p.name).second);
            EXPECT_LT(p.min, p.max);
            EXPECT_GE(p.defaultValue, p.min);
            EXPECT_LE(p.defaultValue, p.max);
            if (p.choiceCount) {
                EXPECT_EQ(p.defaultValue, std::floor(p.defaultValue));
                EXPECT_NE(p.choices, nullptr);
                EXPECT_STREQ(p.unit, "");
            }
            ++params;
            choices += p.choiceCount;
        }
    }
    EXPECT_EQ(params, 246u);
    EXPECT_EQ(choices, 181u);
}

TEST(DeviceKinds, SpotValues) {
    const DeviceKindInfo* source = deviceKindInfo(kDeviceSource);
    EXPECT_EQ(source->paramCount, 77u);
    EXPECT_STREQ(source->params[2].name, "attack");
    EXPECT_EQ(source->params[2].defaultValue, 12.0f);
    EXPECT_STREQ(source->params[63].name, "kit");
    EXPECT_EQ(source->params[63].max, 16777215.0f);

    const DeviceKindInfo* output = deviceKindInfo(kDeviceOutput);
    EXPECT_EQ(output->paramCount, 0u);
    EXPECT_EQ(output->params, nullptr);

    const DeviceParam& ceiling = deviceKindInfo(kDeviceCompressor)->params[5];
    EXPECT_STREQ(ceiling.unit, "dB");
    EXPECT_EQ(ceiling.defaultValue, -0.5f);
    const DeviceParam& decay = deviceKindInfo(kDeviceReverb)->params[1];
    EXPECT_EQ(decay.min, 0.2f);
    EXPECT_EQ(decay.defaultValue, 1.2f);
    EXPECT_STREQ(deviceKindInfo(kDeviceReverb)->label, "Room");
    EXPECT_STREQ(deviceKindInfo(kDeviceDynEq)->label, "Dynamic EQ");
    EXPECT_STREQ(deviceKindInfo(kDeviceSource)->params[17].choices[0], "\u22122");
}

TEST(DeviceKinds, LookupsByName) {
    struct Case {
        uint32_t kind;
        const char* key;
        int32_t index;
    } cases[] = {
        {kDeviceDrive, "lowpass", 2},
        {kDevicePlugin, "instanceHigh", 1},
        {kDeviceSource, "attack", 2},
        {kDeviceSource, "bellhardness", 76},
        {kDeviceMix, "gain16", 15},
        {kDeviceClipper, "knee", 2},
        {kDeviceDrive, "Gain", -1},   // keys are case-sensitive
        {kDeviceDrive, "", -1},
        {kDeviceDrive, nullptr, -1},
        {kDeviceOutput, "gain", -1},
        {0, "gain", -1},
        {27, "gain", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deviceParamIndex(c.kind, c.key), c.index) << c.kind << " " << (c.key ? c.key : "null");

    EXPECT_EQ(deviceKindByName("drive"), 1u);
    EXPECT_EQ(deviceKindByName("clipper"), 26u);
    EXPECT_EQ(deviceKindByName("Drive"), 0u);
    EXPECT_EQ(deviceKindByName(""), 0u);
    EXPECT_EQ(deviceKindByName(nullptr), 0u);
}

TEST(DeviceKinds, ChoiceTextCountsFromTheMinimum) {
    const DeviceParam& takes = deviceKindInfo(kDeviceSource)->params[0];
    EXPECT_STREQ(deviceParamChoiceText(takes, 1), "One Take");
    EXPECT_STREQ(deviceParamChoiceText(takes, 3), "Quad-Tracked");
    EXPECT_STREQ(deviceParamChoiceText(takes, 2.4f), "Double-Tracked");
    EXPECT_EQ(deviceParamChoiceText(takes, 0), nullptr);
    EXPECT_EQ(deviceParamChoiceText(takes, 4), nullptr);
    EXPECT_EQ(deviceParamChoiceText(takes, NAN), nullptr);
    EXPECT_STREQ(deviceParamChoiceText(deviceKindInfo(kDevicePhaser)->params[5], 2), "8");
    EXPECT_EQ(deviceParamChoiceText(deviceKindInfo(kDeviceDrive)->params[0], 0), nullptr);
}

class LocalizedDeviceKinds : public L10nTest {};

TEST_F(LocalizedDeviceKinds, FollowsTheLanguage) {
    const DeviceKindInfo* english = localizedDeviceKindInfo(kDeviceSource);
    ASSERT_NE(english, nullptr);
    EXPECT_STREQ(english->label, "Source");
    EXPECT_EQ(localizedDeviceKindInfo(0), nullptr);
    EXPECT_EQ(localizedDeviceKindInfo(27), nullptr);
    EXPECT_EQ(localizedDeviceKindInfo(kDeviceOutput)->params, nullptr);

    ASSERT_TRUE(loadTestCatalog("fr-FR", R"(
        "a device\u0004Source": {"source": "Source", "text": "Origine"},
        "a device\u2019s setting\u0004Takes": {"source": "Takes", "text": "Prises"},
        "a device setting\u2019s value\u0004One Take": {"source": "One Take", "text": "Une prise"},
        "Attack": {"source": "Attack", "text": "no context, not used"})"));
    const DeviceKindInfo* french = localizedDeviceKindInfo(kDeviceSource);
    EXPECT_STREQ(french->label, "Origine");
    EXPECT_STREQ(french->name, "source");
    EXPECT_STREQ(french->params[0].label, "Prises");
    EXPECT_STREQ(french->params[0].name, "takes");
    EXPECT_STREQ(french->params[0].choices[0], "Une prise");
    EXPECT_STREQ(french->params[0].choices[1], "Double-Tracked");
    EXPECT_STREQ(french->params[2].label, "Attack");
    EXPECT_STREQ(french->params[1].unit, "%");
    EXPECT_EQ(french->params[2].defaultValue, 12.0f);
    EXPECT_STREQ(deviceKindInfo(kDeviceSource)->label, "Source");  // the constant table never changes

    // Every row's copy matches the table apart from the texts.
    for (uint32_t k = 1; k <= kDeviceKindCount; ++k) {
        const DeviceKindInfo* a = deviceKindInfo(k);
        const DeviceKindInfo* b = localizedDeviceKindInfo(k);
        ASSERT_EQ(a->paramCount, b->paramCount);
        EXPECT_EQ(a->inputs, b->inputs);
        EXPECT_EQ(a->fixed, b->fixed);
        for (uint32_t i = 0; i < a->paramCount; ++i) {
            EXPECT_STREQ(a->params[i].name, b->params[i].name);
            EXPECT_EQ(a->params[i].max, b->params[i].max);
            EXPECT_EQ(a->params[i].choiceCount, b->params[i].choiceCount);
        }
    }

    reset();
    EXPECT_STREQ(localizedDeviceKindInfo(kDeviceSource)->params[0].choices[0], "One Take");
}

}  // namespace
}  // namespace kv
