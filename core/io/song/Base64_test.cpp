#include "core/io/song/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

std::vector<uint8_t> bytesOf(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The RFC 4648 vectors and binary bytes, with Python's base64.b64encode output.
struct Vector {
    const char* hex;
    const char* text;
};
const Vector kVectors[] = {
    {"", ""},
    {"66", "Zg=="},
    {"666f", "Zm8="},
    {"666f6f", "Zm9v"},
    {"666f6f62", "Zm9vYg=="},
    {"666f6f6261", "Zm9vYmE="},
    {"666f6f626172", "Zm9vYmFy"},
    {"00fffe807f", "AP/+gH8="},
    {"fbff", "+/8="},
    {"00254a6f94b9de", "ACVKb5S53g=="},
};

TEST(Base64, EncodesAsTheStandardDoes) {
    for (const Vector& v : kVectors) {
        std::vector<uint8_t> bytes = bytesOf(v.hex);
        Array<char> out;
        out.init(nullptr);
        out.push('>');  // appends after what is there
        base64Encode(bytes.data(), bytes.size(), &out);
        EXPECT_EQ(std::string(out.data, out.count), std::string(">") + v.text) << v.hex;
        out.free();
    }
}

TEST(Base64, DecodesTheStandardVectors) {
    for (const Vector& v : kVectors) {
        std::vector<uint8_t> expected = bytesOf(v.hex);
        uint8_t out[16];
        int64_t n = base64Decode(v.text, out, sizeof out);
        ASSERT_EQ(n, int64_t(expected.size())) << v.text;
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), expected) << v.text;
        // Exactly the room it needs is enough; one byte less is not.
        if (!expected.empty()) {
            EXPECT_EQ(base64Decode(v.text, out, expected.size()), int64_t(expected.size()));
            EXPECT_EQ(base64Decode(v.text, out, expected.size() - 1), -1) << v.text;
        }
    }
}

TEST(Base64, RefusesBadTextAndToleratesWhatTheRulesAllow) {
    struct Case {
        const char* text;
        int64_t result;
        const char* hex;
    };
    const Case cases[] = {
        {"Zg=", -1, ""},          // not a multiple of four
        {"Zm9vY", -1, ""},
        {"Z===", -1, ""},         // padding in the second place
        {"=Zg=", -1, ""},
        {"Zm9v!A==", -1, ""},     // outside the alphabet
        {"Zm 9", -1, ""},
        {"Zm9v\nYg==", -1, ""},   // no line breaks
        {"Zm-_", -1, ""},         // the URL alphabet is not this one
        {"Zg=A", 1, "66"},        // a character after "=" in its group is ignored
        {"Zg==Zm8=", 3, "66666f"},  // a group after a padded one is decoded
        {"Zm8=Zg==", 3, "666f66"},
        {"Zh==", 1, "66"},        // unused low bits are dropped
    };
    for (const Case& c : cases) {
        uint8_t out[16] = {};
        int64_t n = base64Decode(c.text, out, sizeof out);
        EXPECT_EQ(n, c.result) << c.text;
        if (n > 0) {
            EXPECT_EQ(std::vector<uint8_t>(out, out + n), bytesOf(c.hex)) << c.text;
        }
    }
    uint8_t out[4];
    EXPECT_EQ(base64Decode(nullptr, out, sizeof out), -1);
    EXPECT_EQ(base64Decode("", out, 0), 0);
    EXPECT_EQ(base64Decode("Zm9v", out, 0), -1);
}

TEST(Base64, EveryLengthRoundTrips) {
    std::vector<uint8_t> bytes;
    for (uint32_t n = 0; n < 70; ++n) {
        Array<char> text;
        text.init(nullptr);
        base64Encode(bytes.data(), bytes.size(), &text);
        EXPECT_EQ(text.count, (n + 2) / 3 * 4);
        text.push(0);
        std::vector<uint8_t> back(n + 3);
        EXPECT_EQ(base64Decode(text.data, back.data(), back.size()), int64_t(n));
        back.resize(n);
        EXPECT_EQ(back, bytes);
        text.free();
        bytes.push_back(uint8_t(n * 37 + 11));
    }
}

}  // namespace
}  // namespace kv
