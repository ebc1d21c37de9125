#include <gtest/gtest.h>

#include "platform/linux/render/RenderTesting.h"

namespace kv {
namespace {

struct Atlas : ::testing::Test {
    TestGlyphs glyphs;
    GlyphSource source;
    GlyphAtlas atlas;
    void SetUp() override {
        source = glyphs.source();
        atlas.init(nullptr);
        atlas.text = &source;
    }
    void TearDown() override { atlas.free(); }
    ShapedGlyph glyph(uint16_t g, float em = 10) { return {1, em, g, 0, 0}; }
};

TEST(AtlasKey, FaceScaleSizeAndIndex) {
    // Face 3, scale 1.5 (24 sixteenths), 12 points (768), glyph 65, from the key's definition.
    const uint64_t want = ((uint64_t(3) << 48) | (uint64_t(24) << 40)) ^ (uint64_t(768) << 16);
    EXPECT_EQ(atlasGlyphKey(3, 1.5f, 12, 65), want + 65);
    EXPECT_NE(atlasGlyphKey(3, 1.0f, 12, 65), atlasGlyphKey(3, 1.5f, 12, 65));
}

TEST_F(Atlas, FirstGlyphSitsAtOneOneWithItsBitmapAtTwoTwo) {
    glyphs.put('a', 1, -7, 5, 7, 200, 6);
    const AtlasGlyph* a = atlas.glyph(glyph('a'));
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->u0 * kAtlasSize, 1);
    EXPECT_FLOAT_EQ(a->v0 * kAtlasSize, 1);
    EXPECT_FLOAT_EQ(a->u1 * kAtlasSize, 1 + 7);
    EXPECT_FLOAT_EQ(a->v1 * kAtlasSize, 1 + 9);
    // The quad includes the one-pixel border: left 1 - 1, top -7 - 1.
    EXPECT_FLOAT_EQ(a->left, 0);
    EXPECT_FLOAT_EQ(a->top, -8);
    EXPECT_FLOAT_EQ(a->right, 7);
    EXPECT_FLOAT_EQ(a->bottom, 1);
    EXPECT_FLOAT_EQ(a->bitmapTop, -8);
    EXPECT_EQ(atlas.textureUploads, 1u);
    // The next glyph goes right of it, one pixel of gap after the cell: x = 1 + 5 + 3.
    glyphs.put('b', 0, -4, 3, 4, 200, 6);
    const AtlasGlyph* b = atlas.glyph(glyph('b'));
    EXPECT_FLOAT_EQ(b->u0 * kAtlasSize, 9);
}

TEST_F(Atlas, OneEntryPerScaleAndEmptyGlyphsAreRemembered) {
    glyphs.put('a', 0, -7, 5, 7, 200, 6);
    atlas.glyph(glyph('a'));
    atlas.glyph(glyph('a'));
    EXPECT_EQ(glyphs.rasterized, 1u) << "the second use is a lookup";
    atlas.scale = 1.5f;
    atlas.glyph(glyph('a'));
    EXPECT_EQ(glyphs.rasterized, 2u) << "scale 24/16 keeps its own entry";
    const AtlasGlyph* space = atlas.glyph(glyph(' '));
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->right, 0);
    atlas.glyph(glyph(' '));
    EXPECT_EQ(glyphs.rasterized, 3u);
}

TEST_F(Atlas, HugeGlyphsAreRefusedAndNotRemembered) {
    glyphs.put('h', 0, -2045, 10, 2045, 255, 6);
    EXPECT_EQ(atlas.glyph(glyph('h')), nullptr);
    EXPECT_EQ(atlas.glyph(glyph('h')), nullptr);
    EXPECT_EQ(glyphs.rasterized, 2u);
    glyphs.put('g', 0, -2044, 10, 2044, 255, 6);
    EXPECT_NE(atlas.glyph(glyph('g')), nullptr) << "2044 pixels still fit with the border";
}

TEST_F(Atlas, FillingResetsTheWholeAtlasAndBumpsTheGeneration) {
    // Cells of 102 x 102 with one pixel of gap: 19 a row (1 + 19 x 103 = 1958 <= 2047),
    // and 19 rows (1 + 19 x 103); the 362nd glyph no longer fits.
    uint32_t placed = 0;
    for (uint16_t g = 0; g < 400; ++g) {
        glyphs.put(uint8_t(g), 0, -100, 100, 100, 255, 1);
        atlas.glyph({1, 10.0f + g, uint16_t(g), 0, 0});  // distinct em sizes: distinct keys
        if (atlas.generation) break;
        ++placed;
    }
    EXPECT_EQ(placed, 19u * 19u);
    EXPECT_EQ(atlas.generation, 1u);
    EXPECT_EQ(atlas.glyphs.count, 1u) << "only the glyph that caused the reset";
    EXPECT_FLOAT_EQ(atlas.glyphs[0].u0 * kAtlasSize, 1);
    EXPECT_FLOAT_EQ(atlas.glyphs[0].v0 * kAtlasSize, 1);
}

}  // namespace
}  // namespace kv
