#pragma once

// Shared pieces of the renderer's tests: one headless context for the
// process, and a glyph source of hand-made bitmaps.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/linux/render/GpuContext.h"
#include "platform/linux/render/Renderer.h"

namespace kv {

// Null when no GL context can be made here at all (the reason is kept).
inline GpuContext* testContext(const char** why = nullptr) {
    static GpuContext context;
    static char error[256];
    static bool tried = false, made = false;
    if (!tried) {
        tried = true;
        made = makeHeadlessContext(&context, false, error, sizeof error);
    }
    if (why) *why = error;
    return made ? &context : nullptr;
}

#define REQUIRE_GL()                                                          \
    do {                                                                      \
        const char* why_ = nullptr;                                           \
        if (!testContext(&why_)) GTEST_SKIP() << "no OpenGL context: " << why_; \
    } while (0)

// Glyph n of face 1 is the bitmap registered under n; text bytes map to
// glyphs one to one with the advance given per glyph.
struct TestGlyphs {
    struct Bitmap {
        int32_t left, top, width, height;
        uint8_t format;
        std::vector<uint8_t> pixels;
        float advance;
    };
    Bitmap bitmaps[256] = {};
    float emSize = 10;
    uint32_t rasterized = 0;

    void put(uint8_t glyph, int32_t left, int32_t top, int32_t w, int32_t h, uint8_t value, float advance) {
        Bitmap& b = bitmaps[glyph];
        b = {left, top, w, h, kGlyphCoverage, std::vector<uint8_t>(size_t(w) * h, value), advance};
    }
    void putColour(uint8_t glyph, int32_t left, int32_t top, int32_t w, int32_t h, uint32_t bgra, float advance) {
        Bitmap& b = bitmaps[glyph];
        b = {left, top, w, h, kGlyphColour, std::vector<uint8_t>(size_t(w) * h * 4), advance};
        for (size_t i = 0; i < size_t(w) * h; ++i) std::memcpy(&b.pixels[i * 4], &bgra, 4);
    }

    static float text(void* user, uint32_t, const char* bytes, uint32_t length, Array<ShapedGlyph>* out) {
        TestGlyphs* t = static_cast<TestGlyphs*>(user);
        float x = 0;
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t g = uint8_t(bytes[i]);
            out->push({1, t->emSize, g, x, 0});
            x += t->bitmaps[g].advance;
        }
        return x;
    }
    static bool music(void*, uint32_t, const char*, uint32_t, float, Array<ShapedGlyph>*, float*) { return false; }
    static uint32_t face(void*, uint64_t key) { return key == 1 ? 1 : 0; }
    static uint8_t raster(void* user, const ShapedGlyph* g, float scale, GlyphImage* out) {
        TestGlyphs* t = static_cast<TestGlyphs*>(user);
        const Bitmap& b = t->bitmaps[g->glyph & 255];
        ++t->rasterized;
        // Bitmaps are given at scale 1; other scales grow them in whole pixels.
        const int32_t k = scale >= 1.5f ? int32_t(scale + 0.5f) : 1;
        *out = {b.left * k, b.top * k, b.width * k, b.height * k, b.format, nullptr};
        if (!b.width) return kGlyphRasterDone;
        static std::vector<uint8_t> grown;
        const int32_t bpp = b.format == kGlyphColour ? 4 : 1;
        grown.assign(size_t(out->width) * out->height * bpp, 0);
        for (int32_t y = 0; y < out->height; ++y)
            for (int32_t x = 0; x < out->width; ++x)
                std::memcpy(&grown[(size_t(y) * out->width + x) * bpp], &b.pixels[(size_t(y / k) * b.width + x / k) * bpp],
                            size_t(bpp));
        out->pixels = grown.data();
        return kGlyphRasterDone;
    }
    GlyphSource source() { return {this, text, music, face, raster}; }
};

// A frame over layers the test owns, width by height points.
inline ViewFrame testFrame(const FrameLayer* layers, uint32_t count, float width, float height, uint32_t clear) {
    ViewFrame f = {};
    f.layers = layers;
    f.layerCount = count;
    f.width = width;
    f.height = height;
    f.clearColour = clear;
    f.playTick = kNoPlayTick;
    f.pointsPerTick = 0.1;
    return f;
}

// A layer over a whole list: revision and flags as given, clip = the frame.
inline FrameLayer testLayer(uint32_t id, uint32_t revision, uint32_t flags, const DrawList& list, float w, float h) {
    FrameLayer l = {};
    l.layerId = id;
    l.revision = revision;
    l.flags = flags;
    l.commandCount = list.count;
    l.commands = list.commands;
    l.text = list.textBytes.data;
    l.textLength = list.textBytes.count;
    l.w = w;
    l.h = h;
    return l;
}

// BGRA pixel at (x, y) of a top-first read-back.
struct Pixel {
    uint8_t b, g, r, a;
};
inline Pixel pixelAt(const Array<uint8_t>& bytes, int32_t width, int32_t x, int32_t y) {
    const uint8_t* p = bytes.data + (size_t(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace kv
