#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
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

// Parses from a buffer exactly as long as the text (no terminator), so that
// the sanitizers catch any read past the end.
struct Reader {
    kv::Arena arena;
    std::deque<std::vector<char>> texts;
    Reader() { arena.init(nullptr, 4096); }
    ~Reader() { arena.freeAll(); }
    kv::JsonNode* parse(const std::string& s) {
        texts.emplace_back(s.begin(), s.end());
        return kv::jsonParse(texts.back().data(), texts.back().size(), &arena);
    }
};

// Names that look alike to a quick glance (same length, same first, middle
// and last bytes), names past 16 and past 64 bytes that differ in one byte,
// escaped names and empty ones, repeated in many objects: each member keeps
// the name its own text spells, compared with the text's source span.
TEST(JsonReader, RepeatedAndLookalikeMemberNames) {
    const std::string names[] = {
        "aXbcd",  "aYbcd",  "aXbcd", "", "start", "s", "st", "sta", "start",
        std::string(10, 'n') + "1" + std::string(30, 'n'), std::string(10, 'n') + "2" + std::string(30, 'n'),
        std::string(70, 'm') + "x" + std::string(9, 'm'), std::string(70, 'm') + "y" + std::string(9, 'm'),
        "a\\u0062c", "abc", "velocity", "velocitY", "12345678", "12345679", "abcdefghXjkl", "abcdefghYjkl",
    };
    const std::string decoded[] = {
        "aXbcd",  "aYbcd",  "aXbcd", "", "start", "s", "st", "sta", "start",
        std::string(10, 'n') + "1" + std::string(30, 'n'), std::string(10, 'n') + "2" + std::string(30, 'n'),
        std::string(70, 'm') + "x" + std::string(9, 'm'), std::string(70, 'm') + "y" + std::string(9, 'm'),
        "abc", "abc", "velocity", "velocitY", "12345678", "12345679", "abcdefghXjkl", "abcdefghYjkl",
    };
    std::string text = "[";
    for (int object = 0; object < 50; ++object) {
        text += object ? ", {" : "{";
        for (size_t i = 0; i < std::size(names); ++i) {
            size_t at = (i + size_t(object)) % std::size(names);  // every order
            text += (i ? ", \"" : "\"") + names[at] + "\": " + std::to_string(at);
        }
        text += "}";
    }
    text += "]";
    Reader r;
    kv::JsonNode* root = r.parse(text);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->count, 50u);
    const char* base = r.texts.back().data();
    for (kv::JsonNode* object = root->firstChild; object; object = object->next) {
        ASSERT_EQ(object->count, std::size(names));
        for (kv::JsonNode* m = object->firstChild; m; m = m->next) {
            size_t at = size_t(m->number);
            EXPECT_EQ(std::string(m->name), decoded[at]) << "member " << at;
            // The raw name stands in the text just before the value.
            std::string before(base, size_t(m->source - base));
            std::string quoted = "\"" + names[at] + "\": ";
            EXPECT_EQ(before.substr(before.size() - quoted.size()), quoted);
        }
    }
}

TEST(JsonReader, Scalars) {
    Reader r;
    kv::JsonNode* n = r.parse(" \t\r\ntrue ");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, kv::kJsonBool);
    EXPECT_EQ(n->boolValue, 1);
    EXPECT_EQ(std::string(n->source, n->sourceLength), "true");
    n = r.parse("false");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, kv::kJsonBool);
    EXPECT_EQ(n->boolValue, 0);
    n = r.parse("null");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, kv::kJsonNull);
    n = r.parse("\"hi\"");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, kv::kJsonString);
    EXPECT_STREQ(n->string, "hi");
    EXPECT_EQ(n->sourceLength, 4u);
    EXPECT_EQ(n->name, nullptr);
    EXPECT_EQ(n->read, 0);
}

TEST(JsonReader, RefusedTexts) {
    const char* cases[] = {
        "", " ", "\n\t", "1 x", "{} {}", "\f1", "1\f", "[1,]", "[,1]", "[1 2]", "{\"a\":1,}", "{\"a\" 1}",
        "{a:1}", "{\"a\":}", "{1:2}", "[", "]", "{", "}", "\"abc", "tru", "nul", "fals", "truex", "[truex]",
        "nan", "inf", "-inf", "0x10", "1e", "1e+", "+", "-", ".", "e5", "1.2.3", "--1", "1-", "\xff", "[\xc3\xa9]",
        "\"\\x\"", "\"\\u12g4\"", "\"\\u12\"", "\"\\", "\"\\u", "\"\\ud800\\u\"", "[1]]", "{\"a\":1}}",
    };
    Reader r;
    for (const char* c : cases) EXPECT_EQ(r.parse(c), nullptr) << c;
}

TEST(JsonReader, EveryPrefixOfAValidTextFails) {
    const std::string text =
        " {\"name\": \"Song \\u00e9\\ud83d\\ude00 \\\"x\\\"\", \"tracks\": [ {\"notes\": [1, -2.5e3, 0.25, true, "
        "false, null, \"\"]}, [], {} ],\n                  \"tempo\": 120, \"long\": \"0123456789abcdefghij\"} ";
    Reader whole;
    ASSERT_NE(whole.parse(text), nullptr);
    for (size_t n = 0; n + 1 < text.size(); ++n) {
        Reader r;
        EXPECT_EQ(r.parse(text.substr(0, n)), nullptr) << n;
    }
}

TEST(JsonReader, NestingLimit) {
    Reader r;
    EXPECT_NE(r.parse(std::string(256, '[') + std::string(256, ']')), nullptr);
    EXPECT_EQ(r.parse(std::string(257, '[') + std::string(257, ']')), nullptr);
    EXPECT_EQ(r.parse(std::string(256, '[') + "1" + std::string(256, ']')), nullptr);
    EXPECT_NE(r.parse(std::string(255, '[') + "1" + std::string(255, ']')), nullptr);
    std::string objects;
    for (int i = 0; i < 255; ++i) objects += "{\"a\":";
    EXPECT_NE(r.parse(objects + "1" + std::string(255, '}')), nullptr);
    EXPECT_EQ(r.parse(objects + "{\"a\":1}" + std::string(255, '}')), nullptr);
    // Far deeper input stops at the limit instead of exhausting the stack.
    EXPECT_EQ(r.parse(std::string(1000000, '[')), nullptr);
}

TEST(JsonReader, NumberForms) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"1e5", 100000},  {".5", 0.5},   {"+1", 1},       {"5.", 5},         {"-.5", -0.5},
        {"007", 7},       {"1E+2", 100}, {"1e-2", 0.01},  {"+0.5e1", 5},     {"123456789012345678901234567890", 1.2345678901234568e29},
        {"1e999999", HUGE_VAL}, {"-1e999999", -HUGE_VAL}, {"1e-999999", 0},  {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"2.4703282292062327e-324", 0},  {"0.1", 0.1}, {"9007199254740993", 9007199254740992.0},
    };
    Reader r;
    for (const auto& c : cases) {
        kv::JsonNode* n = r.parse(c.text);
        ASSERT_NE(n, nullptr) << c.text;
        EXPECT_EQ(n->type, kv::kJsonNumber);
        EXPECT_EQ(bitsOf(n->number), bitsOf(c.value)) << c.text;
        EXPECT_EQ(n->sourceLength, std::strlen(c.text));
    }
    kv::JsonNode* zero = r.parse("-0");
    ASSERT_NE(zero, nullptr);
    EXPECT_TRUE(std::signbit(zero->number));
}

TEST(JsonReader, NumberTokensUpTo63Bytes) {
    Reader r;
    std::string digits63 = "1" + std::string(62, '0');
    kv::JsonNode* n = r.parse(digits63);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->number, 1e62);
    EXPECT_EQ(r.parse(digits63 + "0"), nullptr);
    EXPECT_EQ(r.parse("[" + digits63 + "0]"), nullptr);
    EXPECT_EQ(r.parse(std::string(10000, '9')), nullptr);
}

// Any run of number characters: the reader takes exactly what strtod takes in full.
TEST(JsonReader, NumbersAgreeWithStrtod) {
    std::mt19937_64 random(5);
    const char kAll[] = "+-0123456789.eE";
    const char kLikely[] = "0123456789012345678901234567890123456789.e-";
    auto pick = [&](const char* set, size_t n) { return set[random() % n]; };
    Reader r;
    for (int i = 0; i < 200000; ++i) {
        std::string token;
        size_t length = 1 + random() % (i % 3 == 0 ? 63 : 24);
        if (i % 2) {
            for (size_t k = 0; k < length; ++k) token += pick(kAll, sizeof kAll - 1);
        } else {
            if (random() % 4 == 0) token += pick("+-", 2);
            for (size_t k = 0; k < length; ++k) token += pick(kLikely, sizeof kLikely - 1);
            if (random() % 2) token += "e" + std::to_string(int(random() % 700) - 350);
            if (token.size() > 63) token.resize(63);
        }
        char* end;
        double expected = std::strtod(token.c_str(), &end);
        bool whole = *end == 0;
        kv::JsonNode* n = r.parse(token);
        if (!whole) {
            ASSERT_EQ(n, nullptr) << token;
            continue;
        }
        ASSERT_NE(n, nullptr) << token;
        ASSERT_EQ(bitsOf(n->number), bitsOf(expected)) << token;
        if (i % 1000 == 0) r.arena.reset();
    }
}

TEST(JsonReader, StringDecoding) {
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {"\"\\u00e9\"", "\xc3\xa9"},
        {"\"\\ud83d\\ude00\"", "\xf0\x9f\x98\x80"},
        {"\"\\u0041\\u20AC\"", "A\xe2\x82\xac"},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
        {"\"\\ud800x\"", "\xed\xa0\x80x"},                    // lone high half kept as it is
        {"\"\\ud800\\u0041\"", "\xed\xa0\x80" "A"},           // not a low half: not joined
        {"\"\\udc00\"", "\xed\xb0\x80"},
        {"\"a\\u0000b\"", "a"},                               // NUL ends the decoded text
        {"\"\xff\xfe\x01\t raw\"", "\xff\xfe\x01\t raw"},       // bytes are not checked
        {"\"12345678\\\"12345678\"", "12345678\"12345678"},
        {"\"\\\\\"", "\\"},
    };
    Reader r;
    for (const auto& c : cases) {
        kv::JsonNode* n = r.parse(c.json);
        ASSERT_NE(n, nullptr) << c.json;
        EXPECT_STREQ(n->string, c.text) << c.json;
        EXPECT_EQ(n->sourceLength, std::strlen(c.json));
    }
}

TEST(JsonReader, LargeValuesAndTinyArenaBlocks) {
    kv::Arena arena;
    arena.init(nullptr, 16);
    std::string big(100000, 'x');
    std::string text = "[\"" + big + "\", \"" + big + "\\n\"";
    for (int i = 0; i < 1000; ++i) text += ", {\"k\": " + std::to_string(i) + "}";
    text += "]";
    std::vector<char> exact(text.begin(), text.end());
    kv::JsonNode* root = kv::jsonParse(exact.data(), exact.size(), &arena);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->count, 1002u);
    EXPECT_EQ(std::string(root->firstChild->string), big);
    EXPECT_EQ(std::string(root->firstChild->next->string), big + "\n");
    int64_t sum = 0;
    for (kv::JsonNode* n = root->firstChild->next->next; n; n = n->next) sum += n->integerOr("k", 0);
    EXPECT_EQ(sum, 999 * 1000 / 2);
    arena.freeAll();
}

TEST(JsonReader, ContainersKeepOrderAndSpans) {
    Reader r;
    const std::string text = "{ \"a\" : [1, \"x\" ,{}] , \"b\":{\"c\" :null }\t}";
    kv::JsonNode* root = r.parse(text);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->count, 2u);
    EXPECT_EQ(std::string(root->source, root->sourceLength), text);
    kv::JsonNode* a = root->firstChild;
    EXPECT_STREQ(a->name, "a");
    EXPECT_EQ(a->type, kv::kJsonArray);
    EXPECT_EQ(a->count, 3u);
    EXPECT_EQ(std::string(a->source, a->sourceLength), "[1, \"x\" ,{}]");
    EXPECT_EQ(a->firstChild->name, nullptr);
    EXPECT_EQ(std::string(a->firstChild->next->source, a->firstChild->next->sourceLength), "\"x\"");
    EXPECT_EQ(a->firstChild->next->next->type, kv::kJsonObject);
    EXPECT_EQ(a->firstChild->next->next->next, nullptr);
    kv::JsonNode* b = a->next;
    EXPECT_STREQ(b->name, "b");
    EXPECT_EQ(std::string(b->source, b->sourceLength), "{\"c\" :null }");
    EXPECT_EQ(b->next, nullptr);
}

TEST(JsonReader, Getters) {
    Reader r;
    kv::JsonNode* o = r.parse(
        "{\"n\": 2.5, \"m\": 3.5, \"big\": 1e16, \"neg\": -2.5, \"inf\": 1e999, \"s\": \"text\", \"t\": true, "
        "\"dup\": 1, \"dup\": 2, \"arr\": [1], \"nul\": null, \"edge\": 9e15}");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->integerOr("n", -1), 2);
    EXPECT_EQ(o->integerOr("m", -1), 4);
    EXPECT_EQ(o->integerOr("big", -1), -1);
    EXPECT_EQ(o->integerOr("neg", 0), -2);
    EXPECT_EQ(o->integerOr("edge", 0), 9000000000000000);
    EXPECT_EQ(o->integerOr("inf", 7), 7);
    EXPECT_EQ(o->numberOr("inf", 7), 7);
    EXPECT_EQ(o->numberOr("n", 0), 2.5);
    EXPECT_EQ(o->numberOr("s", 1.5), 1.5);
    EXPECT_STREQ(o->stringOr("s", nullptr), "text");
    EXPECT_EQ(o->stringOr("n", nullptr), nullptr);
    EXPECT_EQ(o->stringOr("missing", nullptr), nullptr);
    EXPECT_TRUE(o->booleanOr("t", false));
    EXPECT_TRUE(o->booleanOr("s", true));
    EXPECT_EQ(o->integerOr("dup", 0), 1);

    // Every member looked up is marked read, even when its type did not fit;
    // the later duplicate is never found.
    for (kv::JsonNode* c = o->firstChild; c; c = c->next) {
        bool looked = std::strcmp(c->name, "arr") != 0 && std::strcmp(c->name, "nul") != 0;
        if (std::strcmp(c->name, "dup") == 0 && c->number == 2) looked = false;
        EXPECT_EQ(c->read, looked ? 1 : 0) << c->name;
    }

    kv::JsonNode* arr = o->member("arr");
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(arr->member("0"), nullptr);
    EXPECT_EQ(o->member("nul")->member("x"), nullptr);
    EXPECT_EQ(o->member("nope"), nullptr);
}

// A reader that keeps what it did not understand writes it back unchanged.
TEST(JsonReader, UnreadMembersWrittenBackVerbatim) {
    Reader r;
    const std::string text =
        "{\"version\": 3, \"future\": {\"x\" : [1,2 , {\"deep\":\"\\u00e9\"}]}, \"title\": \"Song\", "
        "\"odd\": 1.50E+1, \"flag\":true}";
    kv::JsonNode* root = r.parse(text);
    ASSERT_NE(root, nullptr);
    int64_t version = root->integerOr("version", 0);
    const char* title = root->stringOr("title", "");

    kv::JsonWriter w;
    w.init(nullptr);
    w.beginObject();
    w.key("version");
    w.integer(version);
    w.key("title");
    w.string(title);
    for (kv::JsonNode* c = root->firstChild; c; c = c->next) {
        if (c->read) continue;
        w.key(c->name);
        w.raw(c->source, c->sourceLength);
    }
    w.endObject();
    std::string out(w.out.data, w.out.count);
    w.free();
    EXPECT_EQ(out,
              "{\n  \"version\": 3,\n  \"title\": \"Song\",\n"
              "  \"future\": {\"x\" : [1,2 , {\"deep\":\"\\u00e9\"}]},\n"
              "  \"odd\": 1.50E+1,\n  \"flag\": true\n}\n");
    EXPECT_NE(r.parse(out), nullptr);
}

}  // namespace
