#include <gtest/gtest.h>

#include "platform/linux/render/RenderTesting.h"

namespace kv {
namespace {

// Three layers: a timed bar, a line of text, and one drawn every frame.
struct Cache : ::testing::Test {
    Renderer r;
    TestGlyphs glyphs;
    GlyphSource source;
    DrawList bars, words, live;
    FrameLayer layers[3];
    ViewFrame frame;
    Array<uint8_t> pixels;
    void SetUp() override {
        REQUIRE_GL();
        r.construct(nullptr);
        source = glyphs.source();
        ASSERT_TRUE(r.init(&source));
        for (int g = 'a'; g <= 'z'; ++g) glyphs.put(uint8_t(g), 0, -7, 5, 7, 220, 6);
        bars.init(nullptr);
        words.init(nullptr);
        live.init(nullptr);
        pixels.init(nullptr);
        DrawCommand::setTimed(bars.rect(10, 10, 50, 30, 4, 0x202020ff), 0, 480, 0xffcc00ff);
        words.text(10, 60, 0, 0, "cached", 6, 0x000000ff);
        live.rect(70, 10, 90, 30, 0, 0x3050f0ff);
        layers[0] = testLayer(1, 1, 0, bars, 120, 80);
        layers[1] = testLayer(2, 1, 0, words, 120, 80);
        layers[2] = testLayer(3, 0, kLayerUncached, live, 120, 80);
        frame = testFrame(layers, 3, 120, 80, 0xffffffff);
        frame.playing = 1;
        frame.playTick = 2000;
    }
    void TearDown() override {
        if (!testContext()) return;
        bars.free();
        words.free();
        live.free();
        pixels.free();
        r.destroy();
    }
    void draw(float scale = 1, uint32_t viewKey = 5) {
        r.atlas.scale = scale;
        ASSERT_TRUE(r.beginOffscreen(int32_t(120 * scale), int32_t(80 * scale), frame.clearColour));
        r.drawFrame(frame, 0, 0, scale, viewKey);
        ASSERT_TRUE(r.readOffscreen(&pixels));
    }
};

TEST_F(Cache, AnUnchangedFrameUploadsOnlyTheUncachedLayer) {
    draw();
    const RenderStats first = r.stats;
    EXPECT_EQ(first.layerBuilds, 3u);
    EXPECT_EQ(first.instanceUploads, 3u);
    draw();
    EXPECT_EQ(r.stats.layerBuilds - first.layerBuilds, 1u) << "only the uncached layer";
    EXPECT_EQ(r.stats.instanceUploads - first.instanceUploads, 1u) << "into the shared buffer";
    EXPECT_EQ(r.cachedLayer(3, 5), nullptr) << "an uncached layer never gets an entry";
    live.count = 0;
    layers[2].commandCount = 0;
    const RenderStats before = r.stats;
    draw();
    EXPECT_EQ(r.stats.instanceUploads, before.instanceUploads) << "nothing cached and nothing live: no upload";
}

TEST_F(Cache, APlayPositionChangeOnlyRewritesUniforms) {
    frame.layerCount = 2;  // the cached layers only
    frame.playTick = 0;
    draw();
    const Pixel lit = pixelAt(pixels, 120, 30, 20);
    const RenderStats before = r.stats;
    frame.playTick = 2000;
    frame.scrollTick = 30;
    draw();
    EXPECT_EQ(r.stats.instanceUploads, before.instanceUploads);
    EXPECT_EQ(r.stats.layerBuilds, before.layerBuilds);
    EXPECT_EQ(r.stats.uniformWrites - before.uniformWrites, 2u) << "one run for each cached layer";
    const Pixel dark = pixelAt(pixels, 120, 30, 20);
    EXPECT_EQ(lit.r, 255) << "the bar flashes to its highlight at its onset";
    EXPECT_EQ(dark.r, 0x20) << "and is back to its colour long after its release";
}

TEST_F(Cache, ContentKeyScaleAndAtlasGenerationRebuild) {
    frame.layerCount = 2;  // the cached layers only
    draw();
    struct Step {
        const char* why;
        void (*change)(Cache* t);
        float scale;
        uint64_t builds;
    };
    const Step steps[] = {
        {"nothing changed", [](Cache*) {}, 1, 0},
        {"a new content key rebuilds that layer", [](Cache* t) { t->layers[0].revision = 2; }, 1, 1},
        {"a new scale rebuilds every layer", [](Cache*) {}, 2, 2},
        {"and then they are reused", [](Cache*) {}, 2, 0},
        {"an atlas reset rebuilds every layer", [](Cache* t) { t->r.atlas.reset(); }, 2, 2},
    };
    for (const Step& s : steps) {
        s.change(this);
        const uint64_t before = r.stats.layerBuilds;
        draw(s.scale);
        EXPECT_EQ(r.stats.layerBuilds - before, s.builds) << s.why;
    }
}

TEST_F(Cache, AFullAtlasStillDrawsTheNextFrameRight) {
    frame.layerCount = 2;  // the cached layers only
    draw();
    Array<uint8_t> before;
    before.init(nullptr);
    before.pushMany(pixels.data, pixels.count);
    // Another view's text of glyphs big enough to fill the atlas twice over.
    for (int g = 0; g < 60; ++g) glyphs.put(uint8_t(128 + g), 0, -400, 400, 400, 255, 1);
    char big[60];
    for (int g = 0; g < 60; ++g) big[g] = char(128 + g);
    DrawList filler;
    filler.init(nullptr);
    filler.text(0, 0, 0, 0, big, 60, 0xff);
    FrameLayer fill = testLayer(9, 1, 0, filler, 120, 80);
    ViewFrame other = testFrame(&fill, 1, 120, 80, 0xffffffff);
    const uint32_t generation = r.atlas.generation;
    ASSERT_TRUE(r.beginOffscreen(120, 80, 0xffffffff));
    r.drawFrame(other, 0, 0, 1, 6);
    Array<uint8_t> scratch;
    scratch.init(nullptr);
    ASSERT_TRUE(r.readOffscreen(&scratch));
    EXPECT_GT(r.atlas.generation, generation);
    draw();
    EXPECT_EQ(pixels.count, before.count);
    EXPECT_EQ(std::memcmp(pixels.data, before.data, before.count), 0) << "the text layer was rebuilt into the new atlas";
    filler.free();
    before.free();
    scratch.free();
}

TEST_F(Cache, SweepsAndForgetting) {
    draw(1, 5);
    draw(1, 6);
    ASSERT_NE(r.cachedLayer(1, 5), nullptr);
    ASSERT_NE(r.cachedLayer(1, 6), nullptr);
    // The view drops its text layer: only that entry of that view goes.
    frame.layerCount = 1;
    draw(1, 5);
    EXPECT_EQ(r.cachedLayer(2, 5), nullptr);
    EXPECT_NE(r.cachedLayer(2, 6), nullptr);
    r.forgetView(6);
    EXPECT_EQ(r.cachedLayer(1, 6), nullptr);
    EXPECT_EQ(r.cachedLayer(2, 6), nullptr);
    EXPECT_NE(r.cachedLayer(1, 5), nullptr);
}

TEST_F(Cache, LayersClipToTheirRectangle) {
    layers[0].x = 20;
    layers[0].w = 10;
    layers[1].x = 500;  // wholly outside the frame
    frame.layerCount = 2;  // the cached layers only
    frame.playTick = kNoPlayTick;
    draw();
    EXPECT_EQ(pixelAt(pixels, 120, 15, 20).r, 255) << "left of the clip";
    EXPECT_EQ(pixelAt(pixels, 120, 25, 20).r, 0x20);
    EXPECT_EQ(pixelAt(pixels, 120, 35, 20).r, 255) << "right of the clip";
    EXPECT_EQ(pixelAt(pixels, 120, 12, 57).r, 255) << "the text layer draws nothing";
}

}  // namespace
}  // namespace kv
