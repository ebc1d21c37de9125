#include <gtest/gtest.h>

#include "platform/linux/render/RenderTesting.h"

namespace kv {
namespace {

// A renderer without a context: instance building and runs are CPU work.
struct Build : ::testing::Test {
    Renderer r;
    TestGlyphs glyphs;
    GlyphSource source;
    DrawList list;
    void SetUp() override {
        r.construct(nullptr);
        source = glyphs.source();
        r.text = &source;
        r.atlas.text = &source;
        list.init(nullptr);
    }
    void TearDown() override {
        list.free();
        r.destroy();
    }
    void build(uint32_t flags = 0) {
        FrameLayer l = testLayer(7, 1, flags, list, 100, 100);
        r.instances.clear();
        r.pictureKeys.clear();
        r.buildLayer(l);
    }
};

TEST_F(Build, CommandsBecomeInstances) {
    struct Case {
        const char* why;
        uint8_t kind, flags;
        float want[6][4];
    };
    const float red[4] = {1, 0, 0, 128 / 255.0f}, blue[4] = {0, 0, 1, 1};
    const Case cases[] = {
        {"plain rectangle", kDrawRect, 0,
         {{1, 2, 30, 40}, {5, 6, 7, 8}, {red[0], red[1], red[2], red[3]}, {red[0], red[1], red[2], red[3]}, {0, 0, 0, 0},
          {0, 3, 0, 0}}},
        {"outlined rectangle carries width 1 in the fourth lane, as four band quads numbered in uv", kDrawRect,
         kDrawOutline,
         {{1, 2, 30, 40}, {5, 6, 7, 8}, {red[0], red[1], red[2], red[3]}, {red[0], red[1], red[2], red[3]}, {1, 0, 0, 0},
          {0, 3, 0, 1}}},
        {"timed rectangle lights towards its highlight", kDrawRect, kDrawTimed,
         {{1, 2, 30, 40}, {5, 6, 7, 8}, {red[0], red[1], red[2], red[3]}, {0, 0, 1, 1}, {0, 0, 0, 0}, {0, 3, 1, 0}}},
        {"a lead is timed 2", kDrawLine, kDrawTimed | KV_CMD_LEAD,
         {{1, 2, 30, 40}, {5, 6, 7, 8}, {red[0], red[1], red[2], red[3]}, {0, 0, 1, 1}, {0, 0, 0, 0}, {1, 3, 2, 0}}},
        {"paper takes its tint and grain origin and is never lit", kDrawRect, kDrawPaper | kDrawTimed,
         {{1, 2, 0, 0}, {5, 6, 7, 8}, {red[0], red[1], red[2], red[3]}, {0, 0, 1, 1}, {30, 40, 0, 0}, {5, 3, 0, 0}}},
        {"a wave is never lit", KV_CMD_WAVE, kDrawTimed,
         {{1, 2, 30, 40}, {5, 6, 7, 8}, {red[0], red[1], red[2], red[3]}, {red[0], red[1], red[2], red[3]},
          {0, 0, 0, 0}, {6, 3, 0, 0}}},
    };
    (void)blue;
    for (const Case& c : cases) {
        list.clear();
        DrawCommand* d = list.append();
        *d = {};
        d->kind = c.kind;
        d->flags = c.flags;
        d->colour = 0xff000080;
        d->highlight = 0x0000ffff;
        d->t0 = 1, d->t1 = 2, d->x0 = 5, d->x1 = 6, d->y0 = 7, d->y1 = 8, d->size = 3, d->on = 30, d->off = 40;
        build();
        const bool bands = (c.flags & kDrawOutline) != 0;
        ASSERT_EQ(r.instances.count, bands ? 4u : 1u) << c.why;
        for (uint32_t i = 0; i < r.instances.count; ++i) {
            const float* got = r.instances[i].anchors;
            for (int v = 0; v < 6; ++v)
                for (int k = 0; k < 4; ++k) {
                    const float want = (v == 4 && k == 0 && bands) ? float(i + 1) : c.want[v][k];
                    EXPECT_FLOAT_EQ(got[v * 4 + k], want) << c.why << " vector " << v;
                }
        }
    }
}

TEST_F(Build, PictureWithoutUploadDrawsNothing) {
    DrawCommand* d = list.append();
    *d = {};
    d->kind = kDrawImage;
    d->textOffset = 5;
    list.rect(0, 0, 1, 1, 0, 0xffffffff);
    build();
    EXPECT_EQ(r.instances.count, 1u);
    EXPECT_EQ(r.pictureKeys.count, 0u);
}

// Each kind asks for the pixel paths that shade it and no others.
TEST(Features, EachKindNeedsItsOwnPaths) {
    struct Case {
        const char* why;
        std::vector<uint32_t> kinds;
        uint32_t want;
    };
    const Case cases[] = {
        {"nothing", {}, 0},
        {"rectangles", {kInstRect}, kFeatureBoxes},
        {"lines", {kInstLine, kInstLine}, kFeatureLines},
        {"waves", {kInstWave}, kFeatureLines | kFeatureWave},
        {"text", {kInstGlyph, kInstCutGlyph, kInstColourGlyph, kInstCutColourGlyph}, kFeatureSampled},
        {"paper", {kInstPaper}, kFeatureBoxes | kFeaturePaper},
        {"a picture", {kInstPicture}, kFeatureBoxes | kFeatureSampled},
        {"a mix", {kInstLine, kInstGlyph, kInstRect}, kFeatureLines | kFeatureSampled | kFeatureBoxes},
    };
    for (const Case& c : cases) {
        std::vector<Instance> items(c.kinds.size());
        for (size_t i = 0; i < items.size(); ++i) items[i].params[0] = float(c.kinds[i]);
        EXPECT_EQ(instanceFeatures(items.data(), uint32_t(items.size())), c.want) << c.why;
    }
}

TEST(Runs, ConsecutivePicturesShareOneRun) {
    struct Case {
        const char* why;
        std::vector<uint32_t> keys;
        uint32_t instances;
        std::vector<InstanceRun> want;
    };
    const Case cases[] = {
        {"no instances, no runs", {}, 0, {}},
        {"no pictures: one run", {}, 3, {{0, 3, 0}}},
        {"a picture gives the open run its key", {0, 0, 9}, 4, {{0, 4, 9}}},
        {"another picture opens a run", {9, 0, 4, 4}, 5, {{0, 2, 9}, {2, 3, 4}}},
        {"a missing key reads as 0", {9, 4}, 3, {{0, 1, 9}, {1, 2, 4}}},
    };
    for (const Case& c : cases) {
        Array<Instance> items;
        items.init(nullptr);
        items.pushZeroed(c.instances);
        Array<uint32_t> keys;
        keys.init(nullptr);
        for (uint32_t k : c.keys) keys.push(k);
        Array<InstanceRun> out;
        out.init(nullptr);
        Renderer::makeRuns(items, keys, &out);
        ASSERT_EQ(out.count, c.want.size()) << c.why;
        for (uint32_t i = 0; i < out.count; ++i) {
            EXPECT_EQ(out[i].first, c.want[i].first) << c.why;
            EXPECT_EQ(out[i].count, c.want[i].count) << c.why;
            EXPECT_EQ(out[i].pictureKey, c.want[i].pictureKey) << c.why;
        }
        items.free();
        keys.free();
        out.free();
    }
}

TEST_F(Build, TextGlyphsAlignScaleAndCut) {
    // Glyph 'a': 4 x 6 pixels hanging 6 above the baseline; advance 5 points.
    glyphs.put('a', 0, -6, 4, 6, 255, 5);
    glyphs.put(' ', 0, 0, 0, 0, 0, 3);
    struct Case {
        const char* why;
        uint16_t font;
        uint8_t flags;
        float size;
        float firstX0;  // x0 lane of the first glyph
        float secondX0;
        float kind;
        float emSize;
    };
    // Quads start one pixel left of the bitmap (its border): -1 point at scale 1.
    const Case cases[] = {
        {"left aligned at x", 0, 0, 0, 20 - 1, 20 + 8 - 1, 2, 10},
        {"centred: half of 13 to the left", 0, kDrawCentred, 0, 20 - 6.5f - 1, 20 - 6.5f + 8 - 1, 2, 10},
        {"right aligned: ends at x", 0, kDrawRightAligned, 0, 20 - 13 - 1, 20 - 13 + 8 - 1, 2, 10},
        {"font 8 at radius 20 is twice the shaped size", 8, 0, 20, 20 - 1, 20 + 16 - 1, 2, 20},
        {"font 8 at radius 0 keeps the shaped size", 8, 0, 0, 20 - 1, 20 + 8 - 1, 2, 10},
        {"cut text", 0, kDrawClipped, 0, 20 - 1, 20 + 8 - 1, 3, 10},
    };
    for (const Case& c : cases) {
        list.clear();
        DrawCommand* d = list.text(20, 30, c.font, c.flags, "a a", 3, 0x000000ff);
        d->size = c.size;
        d->t1 = 77;
        d->x1 = 12;
        r.atlas.reset();
        build();
        ASSERT_EQ(r.instances.count, 2u) << c.why << ": the space draws nothing";
        const Instance& first = r.instances[0];
        EXPECT_FLOAT_EQ(first.offsets[0], c.firstX0) << c.why;
        EXPECT_FLOAT_EQ(r.instances[1].offsets[0], c.secondX0) << c.why;
        EXPECT_FLOAT_EQ(first.offsets[2], 30) << c.why << ": baseline";
        EXPECT_FLOAT_EQ(first.params[0], c.kind) << c.why;
        if (c.kind == 3) {
            EXPECT_FLOAT_EQ(first.params[1], 77) << "cut tick";
            EXPECT_FLOAT_EQ(first.params[3], 12) << "cut offset";
        }
        (void)c.emSize;
    }
}

TEST_F(Build, AtlasResetDuringALayerRebuildsItsGlyphs) {
    // Glyphs 300 pixels square: six rows of six fit; the 37th glyph resets the atlas.
    for (int g = 0; g < 60; ++g) glyphs.put(uint8_t('0' + g), 0, -300, 300, 300, 255, 1);
    char text[60];
    for (int g = 0; g < 60; ++g) text[g] = char('0' + g);
    list.text(0, 0, 0, 0, text, 36, 0xff);
    build();
    EXPECT_EQ(r.atlas.generation, 0u);
    list.clear();
    list.text(0, 0, 0, 0, text + 20, 30, 0xff);
    build();
    EXPECT_EQ(r.atlas.generation, 1u);
    ASSERT_EQ(r.instances.count, 30u);
    // After the rebuild every instance points at its glyph's place in the new atlas.
    for (uint32_t i = 0; i < 30; ++i) {
        const AtlasGlyph* g = r.atlas.glyph({1, 10, uint16_t('0' + 20 + i), 0, 0});
        EXPECT_FLOAT_EQ(r.instances[i].uv[0], g->u0) << i;
        EXPECT_FLOAT_EQ(r.instances[i].uv[1], g->v0) << i;
    }
    EXPECT_EQ(r.atlas.generation, 1u);
}

}  // namespace
}  // namespace kv
