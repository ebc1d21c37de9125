// Writing then reading: the house style survives a round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/io/json/Json.h"

namespace {

uint64_t bitsOf(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, 8);
    return bits;
}

TEST(Json, EveryDoubleSurvivesWriteAndRead) {
    std::mt19937_64 random(2024);
    std::vector<double> values = {0.0, -0.0, 1e-5, 1e15, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                                  1e-300, 1e300, 0.1, -1.0 / 3, 1.2345678901234568e-05};
    for (int e = -1074; e <= 1023; ++e) values.push_back(std::ldexp(1.0, e));
    for (int i = 0; i < 100000; ++i) {
        uint64_t bits = random();
        if (i % 5 == 0) bits &= 0x800FFFFFFFFFFFFFull;  // subnormals
        double x;
        std::memcpy(&x, &bits, 8);
        if (std::isfinite(x)) values.push_back(x);
    }
    kv::JsonWriter w;
    w.init(nullptr);
    w.beginArray(true);
    for (double x : values) w.number(x);
    w.endArray();
    std::vector<char> text(w.out.data, w.out.data + w.out.count);
    w.free();

    kv::Arena arena;
    arena.init(nullptr, 1 << 20);
    kv::JsonNode* root = kv::jsonParse(text.data(), text.size(), &arena);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->count, values.size());
    size_t i = 0;
    for (kv::JsonNode* n = root->firstChild; n; n = n->next, ++i) {
        // Negative zero is written as 0 by design.
        uint64_t expected = values[i] == 0 ? 0 : bitsOf(values[i]);
        ASSERT_EQ(bitsOf(n->number), expected) << std::string(n->source, n->sourceLength);
    }
    arena.freeAll();
}

TEST(Json, WrittenDocumentReadsBack) {
    kv::JsonWriter w;
    w.init(nullptr);
    w.beginObject();
    w.key("name");
    w.string("Tab \"one\"\t\x01\xc3\xa9");
    w.key("tempo");
    w.number(120.5);
    w.key("count");
    w.integer(-7);
    w.key("notes");
    w.beginArray();
    for (int i = 0; i < 3; ++i) {
        w.beginObject(true);
        w.key("start");
        w.integer(i * 480);
        w.key("on");
        w.boolean(i % 2 == 0);
        w.key("none");
        w.null();
        w.endObject();
    }
    w.endArray();
    w.endObject();
    std::vector<char> text(w.out.data, w.out.data + w.out.count);
    w.free();

    kv::Arena arena;
    arena.init(nullptr, 4096);
    kv::JsonNode* root = kv::jsonParse(text.data(), text.size(), &arena);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->stringOr("name", ""), "Tab \"one\"\t\x01\xc3\xa9");
    EXPECT_EQ(root->numberOr("tempo", 0), 120.5);
    EXPECT_EQ(root->integerOr("count", 0), -7);
    kv::JsonNode* notes = root->member("notes");
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->count, 3u);
    int i = 0;
    for (kv::JsonNode* n = notes->firstChild; n; n = n->next, ++i) {
        EXPECT_EQ(n->integerOr("start", -1), i * 480);
        EXPECT_EQ(n->booleanOr("on", i % 2 != 0), i % 2 == 0);
        EXPECT_EQ(n->member("none")->type, kv::kJsonNull);
    }
    arena.freeAll();
}

}  // namespace
