#include "core/io/song/PageReadingEntries.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <random>
#include <string>

#include "core/base/Hash.h"

namespace kv {
namespace {

struct Reading {
    PageReading r;
    Reading() { pageReadingInit(&r, nullptr); }
    ~Reading() { pageReadingFree(&r); }
    PageReading* operator->() { return &r; }
};

std::string textOf(const PageReading& r) {
    Array<char> out;
    out.init(nullptr);
    readingToJson(r, &out);
    std::string text(out.data, out.count);
    out.free();
    return text;
}

bool readText(const std::string& text, PageReading* r) { return readingFromJson(text.data(), text.size(), r); }

void addSymbol(PageReading* r, const ReadingSymbol& s, const char* text) {
    ReadingSymbol copy = s;
    copy.textOffset = -1;
    if (text) {
        copy.textOffset = int32_t(r->symbolTexts.count);
        r->symbolTexts.pushMany(text, uint32_t(std::strlen(text)));
        r->symbolTexts.push(0);
    }
    r->symbols.push(copy);
}

TEST(PageReading, GeneratedReadingsSurviveWriteReadWrite) {
    std::mt19937 rng(7);
    auto pick = [&](uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(rng); };
    for (int round = 0; round < 50; ++round) {
        Reading r;
        r->page = pick(0, 400);
        uint32_t count = pick(0, 40);
        for (uint32_t i = 0; i < count; ++i) {
            ReadingSymbol s{};
            s.symbolClass = uint16_t(pick(0, 132));
            s.a = uint8_t(pick(0, 6));
            s.b = uint8_t(pick(0, 255));
            s.c = uint8_t(pick(0, 255));
            s.d = uint8_t(pick(0, 255));
            s.page = uint16_t(r->page);
            s.x = float(pick(0, 40000) / 10.0);
            s.y = float(pick(0, 40000) / 10.0);
            s.w = float(pick(0, 3000) / 10.0);
            s.h = float(pick(0, 3000) / 10.0);
            s.score = float(pick(0, 1000) / 1000.0);
            s.e = pick(0, UINT32_MAX);
            s.f = (uint64_t(pick(0, 1u << 20)) << 32) | pick(0, UINT32_MAX);
            s.g = pick(0, UINT32_MAX);
            const char* texts[] = {nullptr, "", "Allegro", "3/4 \"quoted\" \\ tab\there", "Größe"};
            addSymbol(&r.r, s, texts[pick(0, 4)]);
        }
        std::string first = textOf(r.r);
        Reading back;
        ASSERT_TRUE(readText(first, &back.r));
        ASSERT_EQ(back->page, r->page);
        ASSERT_EQ(back->symbols.count, r->symbols.count);
        for (uint32_t i = 0; i < count; ++i) {
            const ReadingSymbol& a = r->symbols[i];
            const ReadingSymbol& b = back->symbols[i];
            EXPECT_EQ(a.symbolClass, b.symbolClass);
            EXPECT_EQ(a.a, b.a);
            EXPECT_EQ(a.b, b.b);
            EXPECT_EQ(a.c, b.c);
            EXPECT_EQ(a.d, b.d);
            EXPECT_EQ(a.e, b.e);
            EXPECT_EQ(a.f, b.f);
            EXPECT_EQ(a.g, b.g);
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.score, b.score);
            EXPECT_EQ(a.page, b.page);
            EXPECT_STREQ(PageReading::symbolText(r.r, a), PageReading::symbolText(back.r, b));
            EXPECT_EQ(a.textOffset < 0, b.textOffset < 0);
        }
        ASSERT_EQ(textOf(back.r), first);
    }
}

TEST(PageReading, EntryForm) {
    Reading r;
    r->page = 2;
    ReadingSymbol s{};
    s.symbolClass = 12;
    s.x = 12.34f;
    s.y = 1.06f;
    s.w = 3.0f;
    s.h = 0.04f;
    s.score = 0.98765f;
    s.a = 1;
    s.b = 2;
    s.c = 3;
    s.d = 4;
    s.e = 5;
    s.f = 6;
    s.g = 7;
    addSymbol(&r.r, s, "p");
    addSymbol(&r.r, s, nullptr);
    EXPECT_EQ(textOf(r.r), "{\n"
                           "  \"format\": \"zarn-omr-reading/1\",\n"
                           "  \"page\": 2,\n"
                           "  \"symbols\": [\n"
                           "    [12, 12.3, 1.1, 3, 0, 0.988, 1, 2, 3, 7, 5, 6, 4, \"p\"],\n"
                           "    [12, 12.3, 1.1, 3, 0, 0.988, 1, 2, 3, 7, 5, 6, 4]\n"
                           "  ]\n"
                           "}\n");
}

TEST(PageReading, SymbolsOutsideTheirBoundsAreSkippedOrLimited) {
    Reading r;
    ASSERT_TRUE(readText(R"({"format": "zarn-omr-reading/1", "page": 3, "symbols": [
        [133, 1, 1, 1, 1, 0.5, 0, 0, 0, 0, 0, 0, 0],
        [5, 1, 1, 1, 1, 0.5, 7, 0, 0, 0, 0, 0, 0],
        [-1, 1, 1, 1, 1, 0.5, 0, 0, 0, 0, 0, 0, 0],
        [5, 1, 1, 1, 1, 0.5, 0, 0, 0, 0, 0, 0],
        [],
        "not an array",
        [5, 1, "first", 1, 1, 1, 0.5, 6, 300, -4, 0, 0, 0, 1e300, "last"],
        [132, 1e300, -1e300, 1, 1, 0.5, 0, 0, 0, -1, 1e20, -1, 256]
    ]})",
                         &r.r));
    EXPECT_EQ(r->page, 3u);
    ASSERT_EQ(r->symbols.count, 2u);
    const ReadingSymbol& s = r->symbols[0];
    EXPECT_EQ(s.symbolClass, 5);
    EXPECT_EQ(s.a, 6);
    EXPECT_EQ(s.b, 255);
    EXPECT_EQ(s.c, 0);
    EXPECT_EQ(s.d, 255);
    EXPECT_EQ(s.page, 3);
    EXPECT_STREQ(PageReading::symbolText(r.r, s), "last");
    const ReadingSymbol& t = r->symbols[1];
    EXPECT_EQ(t.x, FLT_MAX);
    EXPECT_EQ(t.y, -FLT_MAX);
    EXPECT_EQ(t.g, 0u);
    EXPECT_EQ(t.e, UINT32_MAX);
    EXPECT_EQ(t.f, 0u);
    EXPECT_EQ(t.d, 255);
    EXPECT_EQ(t.textOffset, -1);
    EXPECT_STREQ(PageReading::symbolText(r.r, t), "");
}

TEST(PageReading, OtherFormatsAndBrokenTextsLeaveTheReadingAlone) {
    Reading r;
    ReadingSymbol s{};
    addSymbol(&r.r, s, "kept");
    r->page = 9;
    const char* texts[] = {
        R"({"format": "zarn-omr-reading/2", "symbols": []})",
        R"({"format": "zarn-omr-reading/1 ", "symbols": []})",
        R"({"symbols": []})",
        R"(["zarn-omr-reading/1"])",
        R"({"format": "zarn-omr-reading/1", )",
        "",
    };
    for (const char* t : texts) EXPECT_FALSE(readText(t, &r.r)) << t;
    EXPECT_FALSE(readingFromJson(nullptr, 0, &r.r));
    EXPECT_EQ(r->page, 9u);
    ASSERT_EQ(r->symbols.count, 1u);
    EXPECT_STREQ(PageReading::symbolText(r.r, r->symbols[0]), "kept");
}

TEST(PageReading, SymbolTextOutsideTheBufferIsEmpty) {
    Reading r;
    r->symbolTexts.pushMany("ab", 2);  // no NUL behind: nothing ends inside
    ReadingSymbol s{};
    s.textOffset = 0;
    EXPECT_STREQ(PageReading::symbolText(r.r, s), "");
    s.textOffset = 2;
    EXPECT_STREQ(PageReading::symbolText(r.r, s), "");
    s.textOffset = -5;
    EXPECT_STREQ(PageReading::symbolText(r.r, s), "");
}

TEST(PageReading, LayerWords) {
    struct Case {
        const char* text;
        uint32_t bits;
    } cases[] = {
        {"staves, symbols", 6},    {"all", 127},           {"Staves", 0},     {"", 0},
        {",,checks,,cleanup ", 65}, {"text reading", 48},  {"confidence", 8}, {"allx", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(readingLayersFromText(c.text), c.bits) << c.text;
    EXPECT_EQ(readingLayersFromText(nullptr), 0u);
    EXPECT_STREQ(readingLayerName(8), "confidence");
    EXPECT_STREQ(readingLayerName(64), "cleanup");
    EXPECT_STREQ(readingLayerName(12), "");
    EXPECT_STREQ(readingLayerName(0), "");
    EXPECT_STREQ(readingLayerName(128), "");
}

TEST(PageReading, DeviceNamesHashNeverToZero) {
    EXPECT_EQ(fnv1a32(nullptr), 0x811c9dc5u);
    EXPECT_EQ(fnv1a32(""), 0x811c9dc5u);
    EXPECT_EQ(fnv1a32("a"), 0xe40c292cu);
    EXPECT_EQ(fnv1a32("foobar"), 0xbf9cf968u);
}

}  // namespace
}  // namespace kv
