#include "platform/linux/text/TextSystem.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/ui/frame/TextFit.h"

namespace kv {
namespace {

// What fontconfig's own command line picks for a pattern.
std::string fcMatchFile(const char* pattern) {
    const std::string command = std::string("fc-match -f '%{file}' '") + pattern + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {};
    char buffer[1024] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, p);
    pclose(p);
    return std::string(buffer, n);
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct FakeCore {
    uint32_t generation = 0;
    std::vector<uint8_t> slots[kSongFontSlots];
    std::string locale = "en";
    static uint32_t gen(void* u) { return static_cast<FakeCore*>(u)->generation; }
    static bool font(void* u, uint32_t slot, const uint8_t** bytes, uint32_t* length) {
        FakeCore* c = static_cast<FakeCore*>(u);
        if (c->slots[slot].empty()) return false;
        *bytes = c->slots[slot].data();
        *length = uint32_t(c->slots[slot].size());
        return true;
    }
    static const char* code(void* u) { return static_cast<FakeCore*>(u)->locale.c_str(); }
    TextCore table() { return {this, gen, font, code}; }
};

class Text : public testing::Test {
protected:
    FakeCore fake;
    TextSystem text;
    Array<ShapedGlyph> glyphs;
    void SetUp() override {
        text.construct(fake.table());
        ASSERT_TRUE(text.init());
        glyphs.init(nullptr);
    }
    void TearDown() override {
        glyphs.free();
        text.destroy();
    }
    FontFace* faceOf(const ShapedGlyph& g) { return reinterpret_cast<FontFace*>(uintptr_t(g.faceKey)); }
};

TEST_F(Text, FontIdsTakeTheFamiliesFontconfigGives) {
    struct Case {
        uint32_t id;
        const char* pattern;
        float size;
    };
    const Case cases[] = {
        {0, "Noto Sans:weight=80", 11},          {1, "Noto Sans:weight=180", 11},
        {3, "Noto Sans:weight=80", 9.5f},        {4, "Noto Sans:weight=180", 20},
        {8, "Noto Serif:weight=80", 10},         {9, "Noto Serif:weight=200", 10},
        {10, "Noto Serif:weight=80:slant=100", 10}, {12, "Noto Sans:weight=80", 10},
        {15, "Liberation Serif:weight=80", 10},  {16, "Liberation Serif:weight=200", 10},
        {17, "Liberation Serif:slant=100", 10},  {18, "Noto Serif:weight=80", 10},
        {23, "Noto Serif:slant=100", 10},        {24, "Noto Serif:weight=80", 10},
        {71, "Noto Serif:slant=100", 10},
    };
    for (const Case& c : cases) {
        ASSERT_NE(text.formats[c.id].face, nullptr) << c.id;
        EXPECT_EQ(text.formats[c.id].face->file, fcMatchFile(c.pattern)) << c.id;
        EXPECT_EQ(text.formats[c.id].size, c.size) << c.id;
    }
    EXPECT_TRUE(text.formats[2].tabular);
    EXPECT_TRUE(text.formats[11].tabular);
    EXPECT_EQ(text.musicFaces[0], nullptr) << "no fonts folder here";
}

TEST_F(Text, TwoLettersSitOnTheBaselineOneAdvanceApart) {
    const float width = text.textGlyphs(0, "ab", 2, &glyphs);
    ASSERT_EQ(glyphs.count, 2u);
    FT_Face ft = faceOf(glyphs[0])->ft;
    FT_Fixed a = 0, b = 0;
    ASSERT_EQ(FT_Get_Advance(ft, FT_Get_Char_Index(ft, 'a'), FT_LOAD_NO_SCALE, &a), 0);
    ASSERT_EQ(FT_Get_Advance(ft, FT_Get_Char_Index(ft, 'b'), FT_LOAD_NO_SCALE, &b), 0);
    const float em = 11.0f / float(ft->units_per_EM);
    EXPECT_EQ(glyphs[0].x, 0);
    EXPECT_EQ(glyphs[0].y, 0);
    EXPECT_EQ(glyphs[1].y, 0);
    EXPECT_NEAR(glyphs[1].x, float(a) * em, 1e-4);
    EXPECT_NEAR(width, float(a + b) * em, 1e-4);
    EXPECT_EQ(glyphs[0].glyph, FT_Get_Char_Index(ft, 'a'));
}

TEST_F(Text, EmptyTextsAndLineBreaksGiveNothing) {
    EXPECT_EQ(text.textGlyphs(0, "", 0, &glyphs), 0);
    EXPECT_EQ(text.textGlyphs(0, "ab\ncd", 5, &glyphs), 0);
    EXPECT_EQ(glyphs.count, 0u);
}

TEST_F(Text, RightToLeftGlyphsComeRightToLeft) {
    const char hebrew[] = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // four letters
    text.textGlyphs(0, hebrew, uint32_t(std::strlen(hebrew)), &glyphs);
    ASSERT_EQ(glyphs.count, 4u);
    for (uint32_t i = 1; i < glyphs.count; ++i) EXPECT_LT(glyphs[i].x, glyphs[i - 1].x);
}

TEST_F(Text, ScriptsThePrimaryLacksComeFromFallbackFaces) {
    struct Case {
        const char* text;
        const char* familyPart;  // in the family of the face used
    };
    const Case cases[] = {
        {"A", "Liberation Serif"},
        {"\xCE\xA9", "Liberation Serif"},  // Greek omega
        {"\xD0\x96", "Liberation Serif"},  // Cyrillic zhe
        {"\xE4\xB8\xAD", "CJK"},
        {"\xF0\x9F\x98\x80", "Emoji"},
    };
    for (const Case& c : cases) {
        glyphs.clear();
        text.textGlyphs(15, c.text, uint32_t(std::strlen(c.text)), &glyphs);
        ASSERT_EQ(glyphs.count, 1u) << c.text;
        EXPECT_NE(glyphs[0].glyph, 0) << c.text << " is not the missing glyph";
        EXPECT_NE(std::string(faceOf(glyphs[0])->ft->family_name).find(c.familyPart), std::string::npos)
            << c.text << " in " << faceOf(glyphs[0])->ft->family_name;
    }
}

TEST_F(Text, MeasurementIsTheShapedWidthAndIsCached) {
    const char* s = "Tempo 120 \xE2\x80\x94 Intro";
    const uint32_t n = uint32_t(std::strlen(s));
    const float w = text.measure(0, s, n);
    EXPECT_EQ(w, text.textGlyphs(0, s, n, &glyphs));
    const uint64_t layouts = text.layouts;
    EXPECT_EQ(text.measure(0, s, n), w);
    EXPECT_EQ(text.layouts, layouts) << "served from the cache";
    text.measure(3, s, n);
    text.measure(4, s, n);
    EXPECT_EQ(text.widthCache.size(), 3u);
    EXPECT_GT(text.measure(0, "ab  ", 4), text.measure(0, "ab", 2)) << "trailing spaces count";
    // Ids 254, 255 and 1000 share one key; 1000 is laid out as id 0.
    text.widthCache.clear();
    EXPECT_EQ(text.measure(1000, "ab", 2), text.measure(0, "ab", 2));
    text.measure(254, "ab", 2);
    text.measure(255, "ab", 2);
    EXPECT_EQ(text.widthCache.size(), 2u);
}

TEST_F(Text, CacheEmptiesPastItsBoundAndOnALanguageChange) {
    char key[16];
    for (uint32_t i = 0; i <= kWidthCacheLimit; ++i) {
        const int n = std::snprintf(key, sizeof key, "%u", i);
        text.widthCache.emplace(std::string(1, char(1)) + std::string(key, size_t(n)), 1.0f);
    }
    ASSERT_EQ(text.widthCache.size(), kWidthCacheLimit + 1);
    text.measure(0, "x", 1);
    EXPECT_EQ(text.widthCache.size(), 1u);
    fake.locale = "ja";
    EXPECT_STREQ(text.layoutLocale(), "ja-jp");
    EXPECT_EQ(text.widthCache.size(), 0u);
    fake.locale = "zh-Hant";
    EXPECT_STREQ(text.layoutLocale(), "zh-cn");
    fake.locale = "de";
    EXPECT_EQ(text.layoutLocale(), nullptr);
}

TEST_F(Text, SongFontsFollowTheCoresSlots) {
    const std::string sansFile = fcMatchFile("Liberation Sans");
    fake.slots[2] = fileBytes(sansFile);
    fake.slots[3] = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
    fake.generation = 1;
    text.measure(30, "x", 1);
    const uint32_t id = kFirstSongFontId + 3 * 2;
    ASSERT_NE(text.formats[id].face, nullptr);
    EXPECT_EQ(text.formats[id].family, "Liberation Sans");
    EXPECT_EQ(text.formats[id + 1].face, text.formats[id].face) << "no synthesised bold";
    EXPECT_TRUE(text.formats[id + 2].face->oblique);
    EXPECT_EQ(text.formats[id + 3].face->file, fcMatchFile("Noto Serif:weight=80")) << "unreadable: default serif";
    FontFace* kept = text.formats[id].face;
    fake.generation = 2;  // same bytes: the slot is left alone
    text.measure(24, "x", 1);
    EXPECT_EQ(text.formats[id].face, kept);
    fake.slots[2].clear();
    fake.generation = 3;
    text.measure(24, "x", 1);
    EXPECT_EQ(text.formats[id].face->file, fcMatchFile("Noto Serif:weight=80"));
}

TEST_F(Text, FacesAreNumberedInOrderOfSight) {
    text.textGlyphs(0, "a", 1, &glyphs);
    text.textGlyphs(8, "a", 1, &glyphs);
    EXPECT_EQ(text.faceNumber(glyphs[0].faceKey), 1u);
    EXPECT_EQ(text.faceNumber(glyphs[1].faceKey), 2u);
    EXPECT_EQ(text.faceNumber(12345), 0u);
}

TEST_F(Text, GlyphsRasteriseInGreyAndEmojiInColour) {
    text.textGlyphs(0, "H\xF0\x9F\x98\x80", 5, &glyphs);
    ASSERT_EQ(glyphs.count, 2u);
    GlyphImage one, two;
    ASSERT_EQ(text.rasterize(glyphs[0], 1, &one), kGlyphRasterDone);
    EXPECT_EQ(one.format, kGlyphCoverage);
    const int32_t h1 = one.height;
    ASSERT_EQ(text.rasterize(glyphs[0], 2, &two), kGlyphRasterDone);
    // Capital height of Noto Sans is 0.714 em: 7.9 pixels at 11, 15.7 at 22.
    EXPECT_NEAR(h1, 8, 1);
    EXPECT_NEAR(two.height, 16, 1);
    EXPECT_NEAR(-one.top, 8, 1) << "sits on the baseline";
    GlyphImage e;
    ASSERT_EQ(text.rasterize(glyphs[1], 2, &e), kGlyphRasterDone);
    EXPECT_EQ(e.format, kGlyphColour);
    EXPECT_NEAR(e.width, 22 * 1.2, 5);
    // The grinning face is yellow: red and green well above blue somewhere.
    bool yellow = false;
    for (int32_t i = 0; i < e.width * e.height; ++i) {
        const uint8_t* p = e.pixels + i * 4;
        yellow = yellow || (p[3] > 200 && p[2] > 180 && p[1] > 120 && p[0] < 80);
    }
    EXPECT_TRUE(yellow);
    ShapedGlyph unknown = glyphs[0];
    unknown.faceKey = 99;
    EXPECT_EQ(text.rasterize(unknown, 1, &one), kGlyphRasterFailed);
}

TEST_F(Text, ElisionFitsTheWidthAsked) {
    TextMeasure m = text.textMeasure();
    const char* title = "A very long song title that cannot fit its column";
    for (float width : {40.0f, 80.0f, 150.0f}) {
        char out[128];
        const uint32_t n = elideText(&m, 0, title, width, out, sizeof out, 6);
        ASSERT_GT(n, 3u);
        EXPECT_LE(text.measure(0, out, n), width);
        EXPECT_EQ(std::string(out + n - 3), "\xE2\x80\xA6");
    }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST_F(Text, MusicTextSkipsWhatTheFaceLacksAndFallsBackToTheFirstFace) {
    // No fonts folder here: a system face stands in for the first music face.
    text.musicFaces[0] = text.loadFileFace(fcMatchFile("Liberation Serif"), 0);
    ASSERT_NE(text.musicFaces[0], nullptr);
    FT_Face ft = text.musicFaces[0]->ft;
    float width = -1;
    // Id 6's own face is missing: laid out in the first face; the CJK
    // character in the middle is not in it and takes no room.
    ASSERT_TRUE(text.musicGlyphs(6, "a\xE4\xB8\xAD" "b", 5, 20, &glyphs, &width));
    ASSERT_EQ(glyphs.count, 2u);
    FT_Fixed a = 0, b = 0;
    FT_Get_Advance(ft, FT_Get_Char_Index(ft, 'a'), FT_LOAD_NO_SCALE, &a);
    FT_Get_Advance(ft, FT_Get_Char_Index(ft, 'b'), FT_LOAD_NO_SCALE, &b);
    const float k = 20.0f / float(ft->units_per_EM);
    EXPECT_NEAR(glyphs[1].x, float(a) * k, 1e-4);
    EXPECT_NEAR(width, float(a + b) * k, 1e-4);
    EXPECT_EQ(glyphs[0].emSize, 20);
    glyphs.clear();
    EXPECT_FALSE(text.musicGlyphs(7, "\xE4\xB8\xAD", 3, 20, &glyphs, &width));
    EXPECT_EQ(width, 0);
    EXPECT_FALSE(text.musicGlyphs(0, "a", 1, 20, &glyphs, &width)) << "not a music id";
}

TEST_F(Text, JapaneseLayoutsTakeJapaneseGlyphForms) {
    // U+9AA8 (bone) is drawn differently in Japanese and Chinese; the CJK
    // face picks its form by the layout's language.
    const char bone[] = "\xE9\xAA\xA8";
    fake.locale = "ja";
    text.textGlyphs(0, bone, 3, &glyphs);
    fake.locale = "zh-CN";
    text.textGlyphs(0, bone, 3, &glyphs);
    ASSERT_EQ(glyphs.count, 2u);
    EXPECT_EQ(glyphs[0].faceKey, glyphs[1].faceKey);
    EXPECT_NE(glyphs[0].glyph, glyphs[1].glyph);
}

}  // namespace
}  // namespace kv
