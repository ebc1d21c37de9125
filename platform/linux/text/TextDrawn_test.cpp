// Text drawn offscreen with the real fonts: the ink lands where the
// measurement says, cut text stays inside its width, and every script finds
// a face (emoji in colour).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ui/frame/TextFit.h"
#include "platform/linux/render/RenderTesting.h"
#include "platform/linux/text/TextSystem.h"

namespace kv {
namespace {

constexpr int32_t kW = 240, kH = 60;

class TextDrawn : public testing::Test {
protected:
    TextSystem text;
    GlyphSource source;
    Renderer r;
    DrawList list;
    Array<uint8_t> pixels;
    int32_t width = 0, height = 0;
    float scale = 1;

    void SetUp() override {
        REQUIRE_GL();
        text.construct({});
        ASSERT_TRUE(text.init());
        source = text.glyphSource();
        r.construct(nullptr);
        ASSERT_TRUE(r.init(&source));
        list.init(nullptr);
        pixels.init(nullptr);
    }
    void TearDown() override {
        if (!testContext()) return;
        list.free();
        pixels.free();
        r.destroy();
        text.destroy();
    }
    void draw(float s) {
        scale = s;
        static uint32_t revision = 0;
        FrameLayer layer = testLayer(1, ++revision, 0, list, kW, kH);
        ViewFrame f = testFrame(&layer, 1, kW, kH, 0xffffffff);
        r.atlas.scale = s;
        ASSERT_TRUE(r.renderFrameToPixels(f, s, &pixels, &width, &height));
    }
    // Ink: a pixel clearly off white, in points of the frame.
    bool inkAt(int32_t px, int32_t py) {
        const Pixel p = pixelAt(pixels, width, px, py);
        return p.r < 200 || p.g < 200 || p.b < 200;
    }
    // Leftmost and rightmost inked columns (in pixels) between rows y0 and y1 (points).
    bool inkSpan(float x0, float x1, float y0, float y1, int32_t* left, int32_t* right) {
        *left = INT32_MAX, *right = -1;
        for (int32_t y = int32_t(y0 * scale); y < int32_t(y1 * scale) && y < height; ++y)
            for (int32_t x = std::max(0, int32_t(x0 * scale)); x < int32_t(x1 * scale) && x < width; ++x)
                if (inkAt(x, y)) *left = std::min(*left, x), *right = std::max(*right, x);
        return *right >= 0;
    }
};

TEST_F(TextDrawn, InkSpansTheMeasuredWidth) {
    // Letters with upright edges at both ends, so ink starts and stops near
    // the pen positions (Noto Sans side bearings are under a point at 11).
    const char* s = "HIMNHIM";
    const float w = text.textMeasure().measure(&text, 0, s, uint32_t(std::strlen(s)));
    ASSERT_GT(w, 40);
    for (float sc : {1.0f, 2.0f}) {
        list.clear();
        list.text(20, 40, 0, 0, s, uint32_t(std::strlen(s)), 0x000000ff);
        draw(sc);
        int32_t left, right;
        ASSERT_TRUE(inkSpan(0, kW, 20, 50, &left, &right));
        EXPECT_NEAR(left / sc, 20 + 0.9, 1.0) << "scale " << sc;
        EXPECT_NEAR((right + 1) / sc, 20 + w - 0.9, 1.0) << "scale " << sc;
    }
}

TEST_F(TextDrawn, ElidedTextStaysInsideTheWidthAsked) {
    TextMeasure m = text.textMeasure();
    const char* title = "Mmmmmmm Wwwwwwww Mmmmmmm Wwwwwww";
    for (float limit : {50.0f, 110.0f}) {
        char cut[64];
        const uint32_t n = elideText(&m, 0, title, limit, cut, sizeof cut, 6);
        ASSERT_GT(n, 3u);
        list.clear();
        list.text(20, 40, 0, 0, cut, n, 0x000000ff);
        draw(1);
        int32_t left, right;
        ASSERT_TRUE(inkSpan(0, kW, 20, 50, &left, &right));
        EXPECT_LE(right + 1, 20 + limit) << limit;
        EXPECT_GE(right + 1, 20 + limit - 16) << "the cut uses the room it has";
    }
}

TEST_F(TextDrawn, HebrewWordsInALatinLineInkWhereTheirVisualOrderPutsThem) {
    // Left to right the line reads "abc", then the two Hebrew words with the
    // first one, the longer, at the right end.
    const std::string line = "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\x99\xD7\x9D";
    const std::string first = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", second = "\xD7\x99\xD7\x9D";
    const float w = text.measure(0, line.data(), uint32_t(line.size()));
    const float wFirst = text.measure(0, first.data(), uint32_t(first.size()));
    const float wLead = text.measure(0, "abc ", 4);
    struct Word {
        const std::string* text;
        float x;
    };
    const Word words[] = {{&first, 20 + w - wFirst}, {&second, 20 + wLead}};
    for (float sc : {1.0f, 2.0f}) {
        list.clear();
        list.text(20, 40, 0, 0, line.data(), uint32_t(line.size()), 0x000000ff);
        draw(sc);
        std::vector<bool> lineInk(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) lineInk[size_t(y) * size_t(width) + size_t(x)] = inkAt(x, y);
        for (const Word& word : words) {
            const float ww = text.measure(0, word.text->data(), uint32_t(word.text->size()));
            list.clear();
            list.text(word.x, 40, 0, 0, word.text->data(), uint32_t(word.text->size()), 0x000000ff);
            draw(sc);
            int32_t inked = 0, differing = 0;
            for (int32_t y = int32_t(20 * sc); y < int32_t(50 * sc); ++y)
                for (int32_t x = int32_t((word.x + 0.5f) * sc); x < int32_t((word.x + ww - 0.5f) * sc); ++x) {
                    inked += inkAt(x, y);
                    differing += inkAt(x, y) != lineInk[size_t(y) * size_t(width) + size_t(x)];
                }
            EXPECT_GT(inked, int32_t(20 * sc * sc)) << "scale " << sc;
            EXPECT_LE(differing, inked / 20) << "word at " << word.x << ", scale " << sc;
        }
    }
}

TEST_F(TextDrawn, EveryScriptInksItsBoxAndEmojiAreInColour) {
    struct Case {
        const char* text;
        bool colour;
    };
    const Case cases[] = {
        {"A", false},
        {"\xCE\xA9", false},          // Greek
        {"\xD0\x96", false},          // Cyrillic
        {"\xE4\xB8\xAD", false},      // CJK
        {"\xF0\x9F\x98\x80", true},   // emoji
    };
    for (uint16_t font : {uint16_t(0), uint16_t(15)}) {
        list.clear();
        float x = 10;
        for (const Case& c : cases) {
            list.text(x, 40, font, 0, c.text, uint32_t(std::strlen(c.text)), 0x000000ff);
            x += 40;
        }
        draw(2);
        x = 10;
        for (const Case& c : cases) {
            const float w = text.measure(font, c.text, uint32_t(std::strlen(c.text)));
            int32_t left, right;
            ASSERT_TRUE(inkSpan(x - 1, x + w + 1, 24, 44, &left, &right)) << c.text << " in font " << font;
            EXPECT_GT(right - left, int32_t(w * scale * 0.4f)) << c.text;
            bool coloured = false;
            for (int32_t y = 48; y < 88; ++y)
                for (int32_t px = left; px <= right; ++px) {
                    const Pixel p = pixelAt(pixels, width, px, y);
                    coloured = coloured || (p.r > 150 && p.g > 100 && p.b < 80);
                }
            EXPECT_EQ(coloured, c.colour) << c.text << " in font " << font;
            x += 40;
        }
    }
}

}  // namespace
}  // namespace kv
