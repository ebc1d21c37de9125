#include "core/io/song/SoundJson.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kv {
namespace {

TEST(SoundJson, ProbesReadOnlyABooleanTrueOfTheRootObject) {
    struct Case {
        const char* text;
        bool synth;
        bool kit;
    };
    const Case cases[] = {
        {R"({"format": 1, "synth": true, "nodes": [], "wires": []})", true, false},
        {R"({"format": 1, "kit": true, "nodes": [], "wires": []})", false, true},
        {R"({"synth": true, "kit": true})", true, true},
        {R"({"synth": false, "kit": false})", false, false},
        {R"({"synth": 1, "kit": "true"})", false, false},
        {R"({"nodes": [{"synth": true}], "wires": []})", false, false},
        {R"([{"synth": true, "kit": true}])", false, false},
        {R"(true)", false, false},
        {R"({"synth": true, "kit": true)", false, false},  // unterminated
        {"", false, false},
    };
    for (const Case& c : cases) {
        uint64_t n = std::strlen(c.text);
        EXPECT_EQ(soundJsonHasSynth(c.text, n, nullptr), c.synth) << c.text;
        EXPECT_EQ(soundJsonHasKit(c.text, n, nullptr), c.kit) << c.text;
    }
    EXPECT_FALSE(soundJsonHasSynth(nullptr, 0, nullptr));
    EXPECT_FALSE(soundJsonHasKit(nullptr, 0, nullptr));
}

TEST(SoundJson, LengthBoundsTheText) {
    const char* text = R"({"kit": true} trailing)";
    EXPECT_TRUE(soundJsonHasKit(text, 13, nullptr));
    EXPECT_FALSE(soundJsonHasKit(text, 12, nullptr));
}

}  // namespace
}  // namespace kv
