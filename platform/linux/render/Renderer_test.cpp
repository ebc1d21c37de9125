#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "platform/linux/render/Gl.h"
#include "platform/linux/render/RenderTesting.h"

namespace kv {
namespace {

// Shapes on white, read back and checked against coverage worked out by
// hand from each pixel's centre.
struct Drawn : ::testing::Test {
    Renderer r;
    TestGlyphs glyphs;
    GlyphSource source;
    DrawList list;
    Array<uint8_t> pixels;
    int32_t width = 0, height = 0;
    void SetUp() override {
        REQUIRE_GL();
        r.construct(nullptr);
        source = glyphs.source();
        ASSERT_TRUE(r.init(&source));
        list.init(nullptr);
        pixels.init(nullptr);
    }
    void TearDown() override {
        if (!testContext()) return;
        list.free();
        pixels.free();
        r.destroy();
    }
    // Draws the list as one layer of a 100 x 80 frame on white.
    void draw(float scale = 1, ViewFrame* frameIn = nullptr, uint32_t layerFlags = 0) {
        FrameLayer layer = testLayer(1, 1, layerFlags, list, 100, 80);
        ViewFrame f = testFrame(&layer, 1, 100, 80, 0xffffffff);
        if (frameIn) {
            ViewFrame given = *frameIn;
            given.layers = &layer;
            given.layerCount = 1;
            f = given;
        }
        r.atlas.scale = scale;
        ASSERT_TRUE(r.renderFrameToPixels(f, scale, &pixels, &width, &height));
    }
    int grey(int32_t x, int32_t y) { return pixelAt(pixels, width, x, y).g; }
    struct Grey {
        const char* why;
        int32_t x, y;
        int want;
    };
    void expectGreys(std::initializer_list<Grey> cases, int tolerance) {
        for (const Grey& c : cases) EXPECT_NEAR(grey(c.x, c.y), c.want, tolerance) << c.why;
    }
};

TEST(Context, HeadlessOpenGl33) {
    REQUIRE_GL();
    EXPECT_STRNE(testContext()->renderer, "");
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_GE(std::atof(version), 3.3) << version;
}

TEST_F(Drawn, ClearColourIsOpaqueWhateverItsAlpha) {
    ASSERT_TRUE(r.beginOffscreen(4, 3, 0x33669900));
    ASSERT_TRUE(r.readOffscreen(&pixels));
    ASSERT_EQ(pixels.count, 4u * 3 * 4);
    const Pixel p = pixelAt(pixels, 4, 3, 2);
    EXPECT_EQ(p.r, 0x33);
    EXPECT_EQ(p.g, 0x66);
    EXPECT_EQ(p.b, 0x99);
    EXPECT_EQ(p.a, 255);
    EXPECT_FALSE(r.readOffscreen(&pixels)) << "read-back releases the target";
}

TEST_F(Drawn, ShapeCoverageFromPixelCentres) {
    list.rect(10, 10, 20, 20, 0, 0x000000ff);
    list.rect(30.5f, 10, 40, 20, 0, 0x000000ff);           // left edge through pixel centres
    list.line(10, 30, 30, 30, 1, 0x000000ff);              // 1 wide on a pixel boundary
    list.rect(40, 40, 60, 60, 100, 0x000000ff);            // radius past half: a circle of 10
    list.rect(70, 10, 90, 30, 0, 0x000000ff)->flags |= kDrawOutline;
    list.rect(10.5f, 50, 20, 60, 0, 0x00000001);           // alpha 1/255: edge under a level
    draw();
    struct Case {
        const char* why;
        int32_t x, y;
        int want;
    };
    const Case cases[] = {
        {"inside a rectangle", 15, 15, 0},
        {"first pixel inside the left edge", 10, 15, 0},
        {"first pixel past the right edge", 20, 15, 255},
        {"pixel whose centre is on the edge: half covered", 30, 15, 128},
        {"line row above its axis: half", 20, 29, 128},
        {"line row below its axis: half", 20, 30, 128},
        {"two rows away from the line", 20, 31, 255},
        {"circle centre", 50, 50, 0},
        {"circle box corner", 40, 40, 255},
        {"circle left edge, 9.51 from centre: 0.987 covered", 40, 49, 3},
        {"outline band", 70, 20, 0},
        {"inside the outline", 72, 20, 255},
        {"faint rectangle inside: one level", 15, 55, 254},
        {"faint edge under one level is never blended", 10, 55, 255},
    };
    for (const Case& c : cases) EXPECT_NEAR(grey(c.x, c.y), c.want, 1) << c.why;
}

// Pixels whose centres lie less than half a pixel outside a shape are still
// partly covered and drawn, at its ends as at its sides.
TEST_F(Drawn, PartlyCoveredPixelsAtTheFringeAreDrawn) {
    list.line(10.7f, 70.3f, 30, 70.3f, 1, 0x000000ff);  // rows 69.8 to 70.8
    list.rect(50.7f, 70.2f, 60, 75, 0, 0x000000ff);
    draw();
    expectGreys({
        {"line row 0.8 off its axis: 0.2 covered", 20, 69, 204},
        {"line row 0.2 off its axis: 0.8 covered", 20, 70, 51},
        {"line row 1.2 off its axis", 20, 71, 255},
        {"0.2 before the line's start: 0.3 along, 0.8 across", 10, 70, 194},
        {"0.3 along, 0.2 across", 10, 69, 240},
        {"1.2 before its start", 9, 70, 255},
        {"0.2 left of a box and 0.3 below its top: 0.3 covered", 50, 70, 178},
        {"0.2 left of a box, inside its rows", 50, 72, 178},
        {"0.3 below a box's top: 0.8 covered", 52, 70, 51},
        {"0.7 above a box's top", 52, 69, 255},
    }, 2);
}

TEST_F(Drawn, RoundedOutlineBandOnEverySide) {
    list.rect(20, 10, 80, 70, 6, 0x000000ff)->flags |= kDrawOutline;
    draw();
    expectGreys({
        {"top band", 50, 10, 0},          {"bottom band", 50, 69, 0},     {"left band", 20, 40, 0},
        {"right band", 79, 40, 0},        {"just inside the top", 50, 11, 255}, {"centre", 50, 40, 255},
        {"inside the left band", 21, 40, 255}, {"box corner outside the arc", 20, 10, 255},
        // Centre 6.36 from the arc's centre at (26, 16): 0.36 past the band, 0.14 covered.
        {"corner pixel just outside the arc", 21, 11, 219},
    }, 2);
}

// At one and a half times the scale the one-point outline is a pixel and a
// half wide: its inner edge runs through pixel centres, which are half covered.
TEST_F(Drawn, OutlineBandsKeepTheirInnerEdgeAtFractionalWidths) {
    list.rect(20, 10, 80, 70, 6, 0x000000ff)->flags |= kDrawOutline;
    draw(1.5f);
    expectGreys({
        {"above the top edge", 75, 14, 255},
        {"top row, covered whole", 75, 15, 0},
        {"centre on the top band's inner edge", 75, 16, 128},
        {"below the top band", 75, 17, 255},
        {"centre on the bottom band's inner edge", 75, 103, 128},
        {"bottom row, covered whole", 75, 104, 0},
        {"below the bottom edge", 75, 105, 255},
        {"centre on the left band's inner edge", 31, 60, 128},
        {"inside", 75, 60, 255},
    }, 2);
}

// A background under two solid bands is left out while the bands' edges sit
// on pixel boundaries; half a point of scroll puts their seam through a row
// of pixel centres, where the background shows, so it is drawn again.
TEST_F(Drawn, BackgroundUnderSolidBandsIsLeftOutOnlyWhereItCannotShow) {
    list.rect(0, 0, 100, 80, 0, 0xff0000ff);
    list.rect(0, 0, 100, 40, 0, 0x0000ffff);
    list.rect(0, 40, 100, 80, 0, 0x00ff00ff);
    ViewFrame f = testFrame(nullptr, 0, 100, 80, 0xffffffff);
    draw(1, &f, kLayerScrollsY);
    EXPECT_EQ(r.stats.instancesSkipped, 1u);
    int red = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) red = std::max(red, int(pixelAt(pixels, width, x, y).r));
    EXPECT_EQ(red, 0);
    EXPECT_EQ(pixelAt(pixels, width, 50, 39).b, 255);
    EXPECT_EQ(pixelAt(pixels, width, 50, 40).g, 255);

    f.scrollY = 0.5f;
    draw(1, &f, kLayerScrollsY);
    EXPECT_EQ(r.stats.instancesSkipped, 1u);
    // Row 39: green half over (blue half over red) = a quarter of red.
    EXPECT_NEAR(pixelAt(pixels, width, 50, 39).r, 64, 2);
}

// A large solid rectangle on whole pixels is filled without blending: what
// was drawn under it is gone, what comes after it still blends over it. Half
// a point of scroll puts its edges through pixel centres, where it must blend
// its half-covered rows as any shape does.
TEST_F(Drawn, LargeSolidRectanglesOnWholePixelsAreFilled) {
    list.rect(0, 0, 100, 80, 0, 0xff000080);    // under it: half red
    list.rect(10, 10, 90, 70, 0, 0x336699ff);   // 80 x 60 points, solid
    list.rect(50, 0, 100, 80, 0, 0x00000080);   // over its right half: half black
    ViewFrame f = testFrame(nullptr, 0, 100, 80, 0xffffffff);
    draw(1, &f, kLayerScrollsY);
    EXPECT_EQ(r.stats.instancesFilled, 3u) << "the solid one, and the insides of the two half-transparent ones";
    const Pixel inside = pixelAt(pixels, width, 30, 40);
    EXPECT_EQ(inside.r, 0x33);
    EXPECT_EQ(inside.g, 0x66);
    EXPECT_EQ(inside.b, 0x99);
    EXPECT_EQ(inside.a, 255);
    const Pixel shaded = pixelAt(pixels, width, 60, 40);  // 0x336699 * (1 - 128 / 255)
    EXPECT_NEAR(shaded.r, 25, 1);
    EXPECT_NEAR(shaded.g, 51, 1);
    EXPECT_NEAR(shaded.b, 76, 1);
    EXPECT_NEAR(pixelAt(pixels, width, 30, 9).g, 127, 1) << "half red over white just above it";
    EXPECT_EQ(pixelAt(pixels, width, 30, 10).g, 0x66) << "its first row";
    EXPECT_EQ(pixelAt(pixels, width, 9, 40).b, pixelAt(pixels, width, 30, 9).b) << "left of it";
    EXPECT_EQ(pixelAt(pixels, width, 30, 69).g, 0x66) << "its last row";
    EXPECT_EQ(pixelAt(pixels, width, 89, 40).r, shaded.r);

    r.stats.instancesFilled = 0;
    f.scrollY = 0.5f;
    draw(1, &f, kLayerScrollsY);
    EXPECT_EQ(r.stats.instancesFilled, 2u) << "only the insides";
    // Row 9 (centre 9.5) is half covered: half 0x66 over (half red over white, g 127).
    EXPECT_NEAR(pixelAt(pixels, width, 30, 9).g, (0x66 + 127) / 2, 2);
    EXPECT_EQ(pixelAt(pixels, width, 30, 20).g, 0x66);

    r.stats.instancesFilled = 0;
    f.scrollY = 0;
    draw(2, &f, kLayerScrollsY);
    EXPECT_EQ(r.stats.instancesFilled, 3u);
    EXPECT_NEAR(pixelAt(pixels, width, 30, 19).g, 127, 1);
    EXPECT_EQ(pixelAt(pixels, width, 30, 20).g, 0x66);
    EXPECT_EQ(pixelAt(pixels, width, 99, 139).b, 0x99);
    EXPECT_NEAR(pixelAt(pixels, width, 120, 100).b, 76, 1);
}

// A large half-transparent rounded box is drawn as its inside and four edge
// bands: wherever it lands, the pieces meet without a seam (a row drawn
// twice or not at all) and its edge keeps the coverage of its pixel centres.
TEST_F(Drawn, LargeBoxesMeetTheirEdgeBandsWithoutSeams) {
    list.rect(10.3f, 10.6f, 90.2f, 69.4f, 4, 0x0000ff80);
    struct Case {
        float scale;
        double scrollTick;
    };
    for (const Case& c : {Case{1, 0}, Case{1, 3}, Case{1, 7}, Case{1.5f, 0}, Case{1.5f, 3}, Case{2, 7}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " scroll " << c.scrollTick);
        ViewFrame f = testFrame(nullptr, 0, 100, 80, 0xffffffff);
        f.scrollTick = c.scrollTick;
        r.stats.instancesFilled = 0;
        draw(c.scale, &f, kLayerScrollsX);
        EXPECT_EQ(r.stats.instancesFilled, 1u);
        // The frame's timeline starts at x 0: the box moves left by a tenth of a point per tick.
        const float left = 10.3f - float(c.scrollTick) * 0.1f, right = 90.2f - float(c.scrollTick) * 0.1f;
        int seams = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const float px = (float(x) + 0.5f) / c.scale, py = (float(y) + 0.5f) / c.scale;
                if (px < left + 5 || px > right - 5 || py < 10.6f + 5 || py > 69.4f - 5) continue;
                // Blue at 128 / 255 over white.
                const Pixel p = pixelAt(pixels, width, x, y);
                if (std::abs(int(p.r) - 127) > 1 || p.b != 255) ++seams;
            }
        EXPECT_EQ(seams, 0);
        if (c.scale == 1) {
            // Row 10's centres lie 0.1 point outside the top edge: coverage 0.4.
            EXPECT_NEAR(pixelAt(pixels, width, 50, 10).r, 204, 2);
        }
    }
}

// Where a large box's top or bottom edge lies on a pixel boundary its inside
// reaches that edge: the rows along it are the box's colour right up to the
// corners, the rows beyond are untouched, and the rounded corners and an edge
// off the boundary keep the coverage of their pixel centres.
TEST_F(Drawn, LargeBoxesOnWholePixelRowsReachTheirEdges) {
    list.rect(10, 10, 90, 40, 4, 0x0000ff80);     // top and bottom on pixel boundaries
    list.rect(10, 45, 90, 74.4f, 4, 0x0000ff80);  // only the top
    struct Case {
        float scale;
        double scrollTick;
    };
    for (const Case& c : {Case{1, 0}, Case{1, 3}, Case{2, 0}, Case{2, 7}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " scroll " << c.scrollTick);
        ViewFrame f = testFrame(nullptr, 0, 100, 80, 0xffffffff);
        f.scrollTick = c.scrollTick;
        r.stats.instancesFilled = 0;
        draw(c.scale, &f, kLayerScrollsX);
        EXPECT_EQ(r.stats.instancesFilled, 2u);
        // The box moves left by a tenth of a point per tick; 4 points of corner and a point of fringe.
        const float left = 10 - float(c.scrollTick) * 0.1f, right = 90 - float(c.scrollTick) * 0.1f;
        const int32_t rows[] = {10, 39, 45};  // points: the first and last rows of the first box, the second's first
        for (int32_t row : rows) {
            const int32_t y = int32_t(float(row) * c.scale);
            int wrong = 0;
            for (int32_t x = 0; x < width; ++x) {
                const float px = (float(x) + 0.5f) / c.scale;
                if (px < left + 5 || px > right - 5) continue;
                // Blue at 128 / 255 over white, and white just outside.
                const Pixel p = pixelAt(pixels, width, x, y);
                if (std::abs(int(p.r) - 127) > 1 || p.b != 255) ++wrong;
                const int32_t outside = row == 39 ? int32_t(40 * c.scale) : y - 1;
                if (pixelAt(pixels, width, x, outside).r != 255) ++wrong;
            }
            EXPECT_EQ(wrong, 0) << "row " << row;
        }
        if (c.scale == 1 && c.scrollTick == 0) {
            // Pixel (10, 10): centre 3.5, 3.5 from the corner's centre, 0.95 outside its radius of 4.
            EXPECT_EQ(pixelAt(pixels, width, 10, 10).r, 255);
            // Pixel (11, 11): 3.54 from it, coverage 0.96; alpha 0.48 over white.
            EXPECT_NEAR(pixelAt(pixels, width, 11, 11).r, 132, 2);
            EXPECT_NEAR(pixelAt(pixels, width, 88, 38).r, 132, 2) << "the opposite corner";
        }
        if (c.scale == 1) {
            // Row 74's centre lies 0.1 point outside the second box's bottom edge: coverage 0.4.
            EXPECT_NEAR(pixelAt(pixels, width, 50, 74).r, 204, 2);
        }
    }
}

// A cached layer whose shapes all lie outside its clip is not drawn at all;
// one that reaches in by a line's half width or a scroll is drawn as before.
TEST_F(Drawn, LayersWithNothingInsideTheirClipAreLeftOut) {
    list.rectAt(1000, 0, 1100, 0, 10, 30, 0, 0x000000ff);  // x 100 to 110 at scroll 0
    ViewFrame f = testFrame(nullptr, 0, 100, 80, 0xffffffff);
    struct Case {
        double scrollTick;
        bool outside;
        int32_t blackFrom;  // first black column in row 20, -1 for none
    };
    const Case cases[] = {
        {-500, true, -1},  // x 150 to 160
        {0, false, -1},    // touching the right edge: kept, and nothing shows
        {50, false, 95},   // x 95 to 105
        {1200, true, -1},  // x -20 to -10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scroll " << c.scrollTick);
        f.scrollTick = c.scrollTick;
        const RenderStats before = r.stats;
        draw(1, &f, kLayerScrollsX);
        EXPECT_EQ(r.stats.layersOutside - before.layersOutside, c.outside ? 1u : 0u);
        EXPECT_EQ(r.stats.drawCalls - before.drawCalls, c.outside ? 0u : 1u);
        int32_t black = -1;
        for (int32_t x = 0; x < width && black < 0; ++x)
            if (pixelAt(pixels, width, x, 20).g == 0) black = x;
        EXPECT_EQ(black, c.blackFrom);
    }

    // A 12-point line along y = -5 reaches into row 0; one along y = -20 does
    // not. The layer keeps its revision: its cached entry goes first.
    r.forgetView(0xffffffffu);
    list.clear();
    list.line(10, -5, 90, -5, 12, 0x000000ff);
    draw(1, nullptr, 0);
    EXPECT_EQ(pixelAt(pixels, width, 50, 0).g, 0);
    const uint64_t outside = r.stats.layersOutside;
    r.forgetView(0xffffffffu);
    list.clear();
    list.line(10, -20, 90, -20, 12, 0x000000ff);
    draw(1, nullptr, 0);
    EXPECT_EQ(r.stats.layersOutside - outside, 1u);
    EXPECT_EQ(pixelAt(pixels, width, 50, 0).g, 255);
}

TEST_F(Drawn, GlyphsSitOnPixelsWithBoostedCoverage) {
    glyphs.put('a', 0, -6, 4, 6, 128, 5);
    glyphs.putColour('e', 0, -6, 4, 6, 0xff0000ffu, 5);  // bytes blue 255, green 0, red 0, alpha 255
    list.text(20, 40, 0, 0, "a", 1, 0x000000ff);
    list.text(60, 40, 0, 0, "e", 1, 0x000000ff);
    draw();
    // Coverage 128/255 boosted: c * 1.5 / (c / 2 + 1) = 0.602 of black on white.
    const int boosted = int(std::lround(255 * (1 - (128 / 255.0) * 1.5 / ((128 / 255.0) * 0.5 + 1))));
    EXPECT_NEAR(grey(20, 34), boosted, 2);
    EXPECT_NEAR(grey(23, 39), boosted, 2);
    EXPECT_EQ(grey(19, 36), 255) << "the cell's border";
    EXPECT_EQ(grey(24, 36), 255);
    EXPECT_EQ(grey(21, 33), 255);
    EXPECT_EQ(grey(21, 40), 255) << "nothing below the baseline";
    // A colour glyph keeps its own colours: pure blue whatever the text colour.
    const Pixel e = pixelAt(pixels, width, 61, 36);
    EXPECT_EQ(e.b, 255);
    EXPECT_EQ(e.r, 0);
    EXPECT_EQ(e.g, 0);
}

TEST_F(Drawn, DegenerateShapesAndCutText) {
    glyphs.put('a', 0, -6, 4, 6, 255, 5);
    list.line(50, 20.5f, 50, 20.5f, 4, 0x000000ff);  // no length
    list.wave(0, 10, 0, 14, 40.5f, 40.5f, 3, 20, 2, 0x000000ff);  // shorter than half its wavelength
    // Cut at 22 points: the run fades over the 8 points before the cut.
    DrawCommand* cut = list.text(20, 70, 0, kDrawClipped, "a", 1, 0x000000ff);
    cut->x1 = 22;
    // Paper whose tint has no alpha is its plain colour.
    DrawCommand* paper = list.rect(60, 40, 90, 60, 0, 0x808080ff);
    paper->flags |= kDrawPaper;
    paper->highlight = 0xff000000;
    draw();
    int darkest = 255;
    for (int32_t y = 10; y < 32; ++y)
        for (int32_t x = 40; x < 60; ++x) darkest = std::min(darkest, grey(x, y));
    EXPECT_GE(darkest, 127) << "a zero-length line is at most a faint dot";
    darkest = 255;
    for (int32_t y = 30; y < 52; ++y)
        for (int32_t x = 0; x < 30; ++x) darkest = std::min(darkest, grey(x, y));
    EXPECT_GE(darkest, 127) << "so is a wave too short for half a wave";
    // Pixel centres 20.5 and 21.5 lie 1.5 and 0.5 points before the cut.
    EXPECT_NEAR(grey(20, 66), 255 * (1 - 1.5 / 8), 2);
    EXPECT_NEAR(grey(21, 66), 255 * (1 - 0.5 / 8), 2);
    EXPECT_EQ(grey(22, 66), 255);
    EXPECT_EQ(grey(75, 50), 0x80);
}

TEST_F(Drawn, TwiceTheScaleTwiceThePixels) {
    glyphs.put('a', 0, -6, 4, 6, 255, 5);
    list.text(20, 40, 0, 0, "a", 1, 0x000000ff);
    list.rect(10, 10, 20, 20, 0, 0x000000ff);
    draw(2);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 160);
    EXPECT_EQ(grey(20, 20), 0);
    EXPECT_EQ(grey(39, 39), 0);
    EXPECT_EQ(grey(40, 30), 255);
    // The glyph at scale 2: 8 x 12 pixels from x 40, rows 68 to 79.
    EXPECT_EQ(grey(39, 70), 255);
    EXPECT_LE(grey(40, 68), 2);
    EXPECT_LE(grey(47, 79), 2);
    EXPECT_EQ(grey(48, 70), 255);
    EXPECT_EQ(grey(44, 80), 255);
}

TEST_F(Drawn, PlaybackLightsTimedShapes) {
    struct Case {
        const char* why;
        uint8_t flags;
        uint32_t layerFlags;
        double playTick;
        float level;
    };
    // Onset 1000, release 2000; leads 480 ticks.
    const Case cases[] = {
        {"at the onset: flash at full strength", kDrawTimed, 0, 1000, 1.0f},
        {"while sounding: 0.62 plus a decaying part", kDrawTimed, 0, 1110, float(0.62 + 0.38 * std::exp(-1.0))},
        {"260 ticks after the release", kDrawTimed, 0, 2260, float(0.62 * std::exp(-1.0))},
        {"before the onset", kDrawTimed, 0, 900, 0},
        {"a lead 240 ticks before its onset", kDrawTimed | KV_CMD_LEAD, kLayerLead, 760, 0.75f},
        {"a lead 600 ticks before its onset", kDrawTimed | KV_CMD_LEAD, kLayerLead, 400, 0},
        {"a lead at its onset", kDrawTimed | KV_CMD_LEAD, kLayerLead, 1000, 0},
        {"a layer that is never lit", kDrawTimed, kLayerNoHighlight, 1000, 0},
    };
    uint32_t revision = 0;
    for (const Case& c : cases) {
        list.clear();
        DrawCommand* d = list.rect(10, 10, 30, 30, 0, 0x000000ff);
        DrawCommand::setTimed(d, 1000, 2000, 0xffffffff);
        d->flags = c.flags;
        FrameLayer layer = testLayer(1, ++revision, c.layerFlags, list, 100, 80);
        layer.lead = 480;
        ViewFrame f = testFrame(&layer, 1, 100, 80, 0x808080ff);
        f.playing = 1;
        f.playTick = c.playTick;
        r.atlas.scale = 1;
        ASSERT_TRUE(r.renderFrameToPixels(f, 1, &pixels, &width, &height));
        EXPECT_NEAR(grey(20, 20), 255 * c.level, 1.0) << c.why;
    }
}

TEST_F(Drawn, FadeInWithRampZeroUsesOneTick) {
    list.rect(10, 10, 30, 30, 0, 0x000000ff);
    FrameLayer layer = testLayer(1, 1, KV_LAYER_FADE_IN, list, 100, 80);
    layer.fadeIn = 100;
    layer.fadeRamp = 0;
    ViewFrame f = testFrame(&layer, 1, 100, 80, 0xffffffff);
    f.playTick = 100.5;
    ASSERT_TRUE(r.renderFrameToPixels(f, 1, &pixels, &width, &height));
    EXPECT_NEAR(grey(20, 20), 128, 1);
}

TEST_F(Drawn, OffscreenReadBackEqualsTheFrameDrawnIntoATarget) {
    glyphs.put('a', 0, -6, 4, 6, 200, 5);
    list.rect(5.25f, 6.5f, 60.75f, 30, 6, 0x2a6fdbff);
    list.line(3, 70, 90, 44, 2.5f, 0xd03030c0);
    list.text(12, 50, 0, 0, "aaa", 3, 0x101010ff);
    draw(1.5f);
    // The same frame drawn at an origin inside a larger target, as a window draws a pane.
    Array<uint8_t> big;
    big.init(nullptr);
    FrameLayer layer = testLayer(1, 1, 0, list, 100, 80);
    ViewFrame f = testFrame(&layer, 1, 100, 80, 0xffffffff);
    ASSERT_TRUE(r.beginOffscreen(width + 40, height + 30, 0xffffffff));
    r.drawFrame(f, 13, 7, 1.5f, 42);
    ASSERT_TRUE(r.readOffscreen(&big));
    int32_t differing = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (std::memcmp(big.data + ((size_t(y) + 7) * (width + 40) + x + 13) * 4, pixels.data + (size_t(y) * width + x) * 4,
                            4) != 0)
                ++differing;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(pixelAt(big, width + 40, 5, 3).g, 255) << "nothing outside the frame's viewport";
    big.free();
}

TEST_F(Drawn, OffscreenRefusals) {
    EXPECT_FALSE(r.readOffscreen(&pixels)) << "no target begun";
    EXPECT_FALSE(r.beginOffscreen(0, 10, 0));
    ViewFrame f = testFrame(nullptr, 0, 0.3f, 50, 0);
    EXPECT_FALSE(r.renderFrameToPixels(f, 1, &pixels, &width, &height)) << "under half a pixel wide";
}

TEST_F(Drawn, PicturesAppearOnceUploaded) {
    DrawCommand* d = list.append();
    *d = {};
    d->kind = kDrawImage;
    d->textOffset = 77;
    d->colour = 0xffffffff;
    d->x0 = 10, d->x1 = 30, d->y0 = 10, d->y1 = 30;
    FrameLayer layer = testLayer(1, 1, 0, list, 100, 80);
    ViewFrame f = testFrame(&layer, 1, 100, 80, 0xffffffff);
    ASSERT_TRUE(r.renderFrameToPixels(f, 1, &pixels, &width, &height));
    EXPECT_EQ(grey(12, 12), 255) << "no picture yet";
    // 2 x 2: red, green / blue, black (blue, green, red, alpha bytes).
    const uint8_t picture[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255};
    r.setPicture(77, picture, 2, 2);
    EXPECT_EQ(r.cache.count, 0u) << "an upload empties the cache";
    ASSERT_TRUE(r.renderFrameToPixels(f, 1, &pixels, &width, &height));
    struct Case {
        int32_t x, y;
        uint8_t r, g, b;
    } cases[] = {{12, 12, 255, 0, 0}, {28, 12, 0, 255, 0}, {12, 28, 0, 0, 255}, {28, 28, 0, 0, 0}};
    for (const Case& c : cases) {
        const Pixel p = pixelAt(pixels, width, c.x, c.y);
        EXPECT_EQ(p.r, c.r) << c.x << "," << c.y;
        EXPECT_EQ(p.g, c.g) << c.x << "," << c.y;
        EXPECT_EQ(p.b, c.b) << c.x << "," << c.y;
    }
    const uint32_t cached = r.cache.count;
    r.removePicture(5);
    EXPECT_EQ(r.cache.count, cached) << "removing a key without a picture leaves the cache";
    r.removePicture(77);
    EXPECT_EQ(r.cache.count, 0u);
}

TEST_F(Drawn, VideoIsDrawnOpaqueAndFollowsItsSize) {
    const uint8_t half[4] = {0, 0, 200, 10};  // alpha 10 is ignored
    r.setVideoFrame(3, half, 1, 1);
    ViewFrame f = testFrame(nullptr, 0, 100, 80, 0xffffffff);
    f.videoRect[0] = 10, f.videoRect[1] = 10, f.videoRect[2] = 20, f.videoRect[3] = 10;
    ASSERT_TRUE(r.beginOffscreen(100, 80, 0xffffffff));
    r.drawFrameVideo(3, f, 0, 0, 1);
    ASSERT_TRUE(r.readOffscreen(&pixels));
    Pixel p = pixelAt(pixels, 100, 15, 15);
    EXPECT_EQ(p.r, 200);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(pixelAt(pixels, 100, 35, 15).g, 255);
    // A new size replaces the texture: left half red, right half green, stretched.
    const uint8_t two[8] = {0, 0, 255, 255, 0, 255, 0, 255};
    r.setVideoFrame(3, two, 2, 1);
    ASSERT_EQ(r.videoTextures[0].width, 2);
    ASSERT_TRUE(r.beginOffscreen(100, 80, 0xffffffff));
    r.drawFrameVideo(3, f, 0, 0, 1);
    ASSERT_TRUE(r.readOffscreen(&pixels));
    EXPECT_EQ(pixelAt(pixels, 100, 11, 15).r, 255);
    EXPECT_EQ(pixelAt(pixels, 100, 28, 15).g, 255);
}

}  // namespace
}  // namespace kv
