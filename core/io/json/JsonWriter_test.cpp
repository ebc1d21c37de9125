#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/io/json/Json.h"

namespace {

struct Writer {
    kv::JsonWriter w;
    Writer() { w.init(nullptr); }
    ~Writer() { w.free(); }
    std::string text() const { return std::string(w.out.data ? w.out.data : "", w.out.count); }
};

TEST(JsonWriter, PrettyObjectWithCompactArray) {
    Writer t;
    t.w.beginObject();
    t.w.key("a");
    t.w.integer(1);
    t.w.key("b");
    t.w.beginArray(true);
    t.w.integer(1);
    t.w.integer(2);
    t.w.endArray();
    t.w.endObject();
    EXPECT_EQ(t.text(), "{\n  \"a\": 1,\n  \"b\": [1, 2]\n}\n");
}

TEST(JsonWriter, CompactObjectIsOneLine) {
    Writer t;
    t.w.beginObject(true);
    t.w.key("a");
    t.w.integer(1);
    t.w.key("b");
    t.w.beginArray(true);  // already compact: the outer object stays the one that ends it
    t.w.integer(1);
    t.w.integer(2);
    t.w.endArray();
    t.w.endObject();
    EXPECT_EQ(t.text(), "{\"a\": 1, \"b\": [1, 2]}\n");
}

TEST(JsonWriter, NestingAndEmptyContainers) {
    Writer t;
    t.w.beginObject();
    t.w.key("list");
    t.w.beginArray();
    t.w.beginObject(true);
    t.w.key("x");
    t.w.number(0.5);
    t.w.endObject();
    t.w.beginObject();
    t.w.endObject();
    t.w.beginArray();
    t.w.endArray();
    t.w.null();
    t.w.endArray();
    t.w.key("flags");
    t.w.beginObject();
    t.w.key("on");
    t.w.boolean(true);
    t.w.key("off");
    t.w.boolean(false);
    t.w.endObject();
    t.w.key("empty");
    t.w.beginObject();
    t.w.endObject();
    t.w.endObject();
    EXPECT_EQ(t.text(),
              "{\n"
              "  \"list\": [\n"
              "    {\"x\": 0.5},\n"
              "    {},\n"
              "    [],\n"
              "    null\n"
              "  ],\n"
              "  \"flags\": {\n"
              "    \"on\": true,\n"
              "    \"off\": false\n"
              "  },\n"
              "  \"empty\": {}\n"
              "}\n");
}

TEST(JsonWriter, OutermostArrayEndsWithoutLineFeed) {
    Writer t;
    t.w.beginArray();
    t.w.string("a");
    t.w.endArray();
    EXPECT_EQ(t.text(), "[\n  \"a\"\n]");

    Writer e;
    e.w.beginObject();
    e.w.endObject();
    EXPECT_EQ(e.text(), "{}\n");
}

TEST(JsonWriter, StringEscapes) {
    Writer t;
    t.w.beginArray(true);
    t.w.string("\t\"\\\x01");
    t.w.string("\b\f\n\r\x1f/\x7f\xc3\xa9\xff");
    t.w.string(nullptr);
    t.w.stringN("a\0b", 3);
    t.w.endArray();
    EXPECT_EQ(t.text(),
              "[\"\\t\\\"\\\\\\u0001\", \"\\u0008\\u000c\\n\\r\\u001f/\x7f\xc3\xa9\xff\", \"\", \"a\\u0000b\"]");
}

TEST(JsonWriter, KeysAreEscapedToo) {
    Writer t;
    t.w.beginObject(true);
    t.w.key("a\"b");
    t.w.raw("[1,2]", 5);
    t.w.endObject();
    EXPECT_EQ(t.text(), "{\"a\\\"b\": [1,2]}\n");
}

TEST(JsonWriter, ScalarsAtTopLevel) {
    const struct {
        void (*write)(kv::JsonWriter*);
        const char* text;
    } cases[] = {
        {[](kv::JsonWriter* w) { w->integer(INT64_MIN); }, "-9223372036854775808"},
        {[](kv::JsonWriter* w) { w->integer(INT64_MAX); }, "9223372036854775807"},
        {[](kv::JsonWriter* w) { w->number(NAN); }, "0"},
        {[](kv::JsonWriter* w) { w->number(-0.0); }, "0"},
        {[](kv::JsonWriter* w) { w->number(1e20); }, "1e+20"},
        {[](kv::JsonWriter* w) { w->boolean(false); }, "false"},
        {[](kv::JsonWriter* w) { w->null(); }, "null"},
        {[](kv::JsonWriter* w) { w->raw(nullptr, 0); }, ""},
    };
    for (const auto& c : cases) {
        Writer t;
        c.write(&t.w);
        EXPECT_EQ(t.text(), c.text);
    }
}

TEST(JsonWriter, FreeReleasesTheText) {
    kv::JsonWriter w;
    w.init(nullptr);
    w.string("some text long enough to need a block");
    EXPECT_NE(w.out.data, nullptr);
    w.free();
    EXPECT_EQ(w.out.data, nullptr);
    EXPECT_EQ(w.out.count, 0u);
    EXPECT_EQ(w.out.capacity, 0u);
}

// A long text grows its block many times, through the heap's resize and
// through an allocator with none; both keep every byte written before.
TEST(JsonWriter, LongTextSurvivesEveryGrowth) {
    kv::Allocator plain{kv::defaultAlloc, kv::defaultFree, nullptr};
    std::string expected = "[";
    for (int i = 0; i < 300000; ++i) {
        if (i) expected += ", ";
        expected += "\"n" + std::to_string(i) + "\"";
    }
    expected += "]";
    for (kv::Allocator* a : {kv::defaultAllocator(), &plain}) {
        kv::JsonWriter w;
        w.init(a);
        w.beginArray(true);
        char name[16];
        for (int i = 0; i < 300000; ++i) w.stringN(name, uint32_t(std::snprintf(name, sizeof name, "n%d", i)));
        w.endArray();
        EXPECT_EQ(std::string(w.out.data, w.out.count), expected);
        w.free();
    }
}

// The text as the escaping rules spell it, byte by byte, to check the
// writer's pieces against.
std::string quotedByRule(const std::string& text) {
    std::string out = "\"";
    char hex[8];
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\t' || c == '\n' || c == '\r') {
            out += c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
        } else if (c < 0x20) {
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Items whose text ends just before, at and just after the points where the
// block grows (its first size, a doubling, the move into a large block at
// 8 MiB), with texts that fit as they are and texts whose escapes need more
// room than was reserved for them; written twice, so that the second write
// grows into blocks the first one freed.
TEST(JsonWriter, GrowthAtBlockBoundariesKeepsEveryByte) {
    const uint64_t kBoundaries[] = {256, 512, 4096, uint64_t(8) << 20};
    const std::string kTails[] = {"ab", "plain text of some length", "\"q\"", "\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f\x10",
                                  std::string(300, '\\')};
    for (int pass = 0; pass < 2; ++pass)
        for (uint64_t boundary : kBoundaries)
            for (int shift = -3; shift <= 3; ++shift)
                for (const std::string& tail : kTails) {
                    if (boundary > 4096 && (shift < -1 || shift > 1 || tail.size() < 100)) continue;  // kept quick
                    // "[" and the quoted pad end `shift` bytes from the boundary.
                    std::string pad(size_t(int64_t(boundary) + shift - 3), 'x');
                    Writer t;
                    t.w.beginArray(true);
                    t.w.stringN(pad.data(), uint32_t(pad.size()));
                    ASSERT_EQ(int64_t(t.w.out.count), int64_t(boundary) + shift);
                    t.w.stringN(tail.data(), uint32_t(tail.size()));
                    t.w.beginObject();
                    t.w.key(tail.substr(0, 3).c_str());
                    t.w.null();
                    t.w.endObject();
                    t.w.endArray();
                    std::string expected = "[" + quotedByRule(pad) + ", " + quotedByRule(tail) + ", {" +
                                           quotedByRule(tail.substr(0, 3)) + ": null}]";
                    ASSERT_EQ(t.text(), expected) << "boundary " << boundary << " shift " << shift << " pass " << pass;
                }
}

TEST(JsonWriter, SixtyThreeLevelsAndNoMore) {
    Writer t;
    for (int i = 0; i < 63; ++i) t.w.beginArray(true);
    for (int i = 0; i < 63; ++i) t.w.endArray();
    EXPECT_EQ(t.text(), std::string(63, '[') + std::string(63, ']'));

    EXPECT_DEATH(
        {
            kv::JsonWriter w;
            w.init(nullptr);
            for (int i = 0; i < 64; ++i) w.beginObject();
        },
        "assertion failed: depth < 64");
}

TEST(JsonWriter, ClosingMoreThanWasOpenedIsFatal) {
    EXPECT_DEATH(
        {
            kv::JsonWriter w;
            w.init(nullptr);
            w.endArray();
        },
        "assertion failed: depth > 0");
}

// Every byte below 0x20, the quotation mark and the backslash alone among
// plain bytes, at every place of the pieces the writer scans (four and eight
// bytes) and of the tails after them: tab, line feed and carriage return get
// their short escapes, the other control bytes \u00xx.
TEST(JsonWriter, EveryControlByteAtEveryPlaceIsEscaped) {
    std::vector<int> bytes;
    for (int c = 0; c < 0x20; ++c) bytes.push_back(c);
    bytes.push_back('"');
    bytes.push_back('\\');
    for (int c : bytes) {
        const char* hex = "0123456789abcdef";
        std::string escaped = c == '\t'   ? "\\t"
                              : c == '\n' ? "\\n"
                              : c == '\r' ? "\\r"
                              : c == '"'  ? "\\\""
                              : c == '\\' ? "\\\\"
                                          : std::string("\\u00") + hex[c >> 4] + hex[c & 15];
        for (size_t length : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 12u, 15u, 16u, 19u}) {
            for (size_t at = 0; at < length; ++at) {
                // Letters and bytes of multi-byte characters around it.
                std::string text(length, 'a');
                for (size_t i = 0; i < length; ++i) text[i] = i % 3 == 2 ? char(0xC3) : char('a' + i % 26);
                text[at] = char(c);
                std::string expected = "\"";
                for (size_t i = 0; i < length; ++i) expected += i == at ? escaped : std::string(1, text[i]);
                expected += "\"";
                Writer t;
                t.w.stringN(text.data(), uint32_t(text.size()));
                ASSERT_EQ(t.text(), expected) << "byte " << c << " at " << at << " of " << length;
                Writer k;
                k.w.beginObject(true);
                k.w.key(text.c_str());
                k.w.null();
                k.w.endObject();
                // A key is a NUL-terminated text: a zero byte ends it.
                if (c != 0) {
                    EXPECT_EQ(k.text(), "{" + expected + ": null}\n") << "key, byte " << c << " at " << at;
                }
            }
        }
    }
}

}  // namespace
