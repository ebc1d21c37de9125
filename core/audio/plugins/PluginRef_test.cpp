#include "core/audio/plugins/PluginRef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace kv {
namespace {

PluginRef sample() {
    PluginRef r;
    makePluginRef(&r, kPluginVst3, "ABCDEF0123456789", "Reverb X", "Acme", "1.2.0");
    return r;
}

TEST(PluginRef, FormatNames) {
    EXPECT_STREQ(pluginFormatName(1), "vst3");
    EXPECT_STREQ(pluginFormatName(2), "au");
    EXPECT_STREQ(pluginFormatName(3), "clap");
    EXPECT_STREQ(pluginFormatName(0), "");
    EXPECT_STREQ(pluginFormatName(4), "");
    EXPECT_STREQ(pluginFormatName(255), "");
    EXPECT_STREQ(pluginFormatLabel(1), "VST3");
    EXPECT_STREQ(pluginFormatLabel(2), "Audio Unit");
    EXPECT_STREQ(pluginFormatLabel(4), "");
    EXPECT_EQ(pluginFormatByName("clap"), 3);
    EXPECT_EQ(pluginFormatByName("VST3"), 0);
    EXPECT_EQ(pluginFormatByName(""), 0);
    EXPECT_EQ(pluginFormatByName(nullptr), 0);
}

TEST(PluginRef, MakeCutsWithoutSplittingCharacters) {
    PluginRef r;
    std::memset(&r, 0x77, sizeof r);
    makePluginRef(&r, kPluginClap, "com.acme.x", std::string(70, 'n').c_str(), nullptr, "");
    EXPECT_EQ(r.format, kPluginClap);
    EXPECT_EQ(std::strlen(r.name), 63u);
    EXPECT_EQ(r.vendor[0], 0);
    EXPECT_TRUE(PluginRef::isValid(r));

    std::string split(62, 'a');
    split += "\xe2\x80\x94";  // bytes 63 and 64 begin a three-byte character
    makePluginRef(&r, kPluginClap, "com.acme.x", split.c_str(), nullptr, nullptr);
    EXPECT_EQ(std::strlen(r.name), 62u);
}

TEST(PluginRef, Validity) {
    struct Case {
        const char* what;
        std::function<void(PluginRef&)> change;
        bool valid;
    } cases[] = {
        {"sample", [](PluginRef&) {}, true},
        {"empty vendor and version",
         [](PluginRef& r) { std::memset(r.vendor, 0, sizeof r.vendor), std::memset(r.version, 0, sizeof r.version); },
         true},
        {"vendor emptied in its first byte only", [](PluginRef& r) { r.vendor[0] = 0; }, false},
        {"format 0", [](PluginRef& r) { r.format = 0; }, false},
        {"format 4", [](PluginRef& r) { r.format = 4; }, false},
        {"reserved", [](PluginRef& r) { r.reserved[2] = 1; }, false},
        {"empty id", [](PluginRef& r) { std::memset(r.id, 0, sizeof r.id); }, false},
        {"empty name", [](PluginRef& r) { std::memset(r.name, 0, sizeof r.name); }, false},
        {"byte after the vendor", [](PluginRef& r) { r.vendor[40] = 'x'; }, false},
        {"unterminated version", [](PluginRef& r) { std::memset(r.version, 'v', sizeof r.version); }, false},
        {"unterminated id", [](PluginRef& r) { std::memset(r.id, 'i', sizeof r.id); }, false},
    };
    for (const Case& c : cases) {
        PluginRef r = sample();
        c.change(r);
        EXPECT_EQ(PluginRef::isValid(r), c.valid) << c.what;
    }
    PluginRef bare;
    makePluginRef(&bare, kPluginAudioUnit, "aufx:abcd:acme", "Reverb X", "", nullptr);
    EXPECT_TRUE(PluginRef::isValid(bare));
}

TEST(PluginRef, Matching) {
    PluginRef a = sample();
    PluginRef b = sample();
    std::strcpy(b.name, "Renamed");
    EXPECT_TRUE(PluginRef::matches(a, b));
    b.format = kPluginClap;
    EXPECT_FALSE(PluginRef::matches(a, b));

    PluginRef bare, acme, other;
    makePluginRef(&bare, kPluginVst3, "1", "Reverb X", nullptr, nullptr);
    makePluginRef(&acme, kPluginClap, "2", "reverb x", "ACME", nullptr);
    makePluginRef(&other, kPluginClap, "3", "Reverb X", "Other", nullptr);
    EXPECT_TRUE(PluginRef::sameNameAndVendor(bare, acme));
    EXPECT_TRUE(PluginRef::sameNameAndVendor(a, acme));
    EXPECT_FALSE(PluginRef::sameNameAndVendor(a, other));
    std::strcpy(other.name, "Reverb Y");
    EXPECT_FALSE(PluginRef::sameNameAndVendor(bare, other));
}

}  // namespace
}  // namespace kv
