#include "platform/linux/render/PlaceholderGlyphs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ui/frame/DrawList.h"

namespace kv {
namespace {

constexpr uint64_t kPlaceholderFace = 1;

// Em size of a text font: the interface sizes for 0 to 4, 10 points for the rest.
float emSizeOf(uint32_t font) {
    if (font <= 4) {
        FontMetrics m;
        return uiFontMetrics(&m, font, 1.0f)->size;
    }
    return 10.0f;
}

uint32_t nextCodePoint(const char* bytes, uint32_t length, uint32_t* at) {
    const uint8_t b = uint8_t(bytes[*at]);
    uint32_t n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1f) : n == 3 ? (b & 0x0f) : (b & 0x07);
    for (uint32_t i = 1; i < n && *at + i < length; ++i) cp = (cp << 6) | (uint8_t(bytes[*at + i]) & 0x3f);
    *at += n;
    return cp;
}

// Box width, top and bottom in em, from the baseline (y down).
struct BoxShape {
    float width, top, bottom;
};

BoxShape shapeOf(uint32_t cp) {
    if (cp == ' ') return {0, 0, 0};
    if (cp >= 'a' && cp <= 'z') {
        const bool ascender = std::strchr("bdfhklt", int(cp)) != nullptr;
        const bool descender = std::strchr("gjpqy", int(cp)) != nullptr;
        const float w = (cp == 'i' || cp == 'l' || cp == 'j') ? 0.14f : (cp == 'm' || cp == 'w') ? 0.62f : 0.42f;
        return {w, ascender ? -0.72f : -0.5f, descender ? 0.2f : 0.0f};
    }
    if (cp >= '0' && cp <= '9') return {0.46f, -0.7f, 0};
    if (cp >= 'A' && cp <= 'Z') return {cp == 'I' ? 0.16f : (cp == 'M' || cp == 'W') ? 0.7f : 0.52f, -0.7f, 0};
    if (cp < 0x80) return {0.18f, -0.5f, 0};  // punctuation
    return {0.8f, -0.8f, 0.1f};                // wide scripts and symbols
}

float advanceOf(uint32_t cp) {
    const BoxShape s = shapeOf(cp);
    return cp == ' ' ? 0.28f : s.width + 0.12f;
}

float placeholderText(void*, uint32_t font, const char* bytes, uint32_t length, Array<ShapedGlyph>* out) {
    const float em = emSizeOf(font);
    float x = 0;
    for (uint32_t at = 0; at < length;) {
        const uint32_t cp = nextCodePoint(bytes, length, &at);
        out->push({kPlaceholderFace, em, uint16_t(cp & 0xffff), x, 0});
        x += advanceOf(cp) * em;
    }
    return x;
}

bool placeholderMusic(void*, uint32_t, const char*, uint32_t, float, Array<ShapedGlyph>*, float*) { return false; }

uint32_t placeholderFace(void*, uint64_t faceKey) { return faceKey == kPlaceholderFace ? 1 : 0; }

uint8_t placeholderRasterize(void* user, const ShapedGlyph* g, float scale, GlyphImage* out) {
    PlaceholderGlyphs* p = static_cast<PlaceholderGlyphs*>(user);
    const BoxShape s = shapeOf(g->glyph);
    const float em = g->emSize * scale;
    *out = {};
    if (s.width <= 0) return kGlyphRasterDone;
    const int32_t left = int32_t(std::lround(0.06f * em));
    const int32_t top = int32_t(std::lround(s.top * em));
    const int32_t bottom = int32_t(std::lround(s.bottom * em));
    const int32_t w = std::max(1, int32_t(std::lround(s.width * em)));
    const int32_t h = std::max(1, bottom - top);
    p->pixels.clear();
    uint8_t* px = p->pixels.pushZeroed(uint32_t(w * h));
    // A solid block with a softer rim, so edges show the atlas's coverage path.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const bool rim = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            px[y * w + x] = rim && w > 2 && h > 2 ? 150 : 230;
        }
    out->left = left;
    out->top = top;
    out->width = w;
    out->height = h;
    out->format = kGlyphCoverage;
    out->pixels = px;
    return kGlyphRasterDone;
}

float placeholderMeasureText(void* user, uint32_t font, const char* bytes, uint32_t length) {
    (void)user;
    const float em = emSizeOf(font);
    float x = 0;
    for (uint32_t at = 0; at < length;) x += advanceOf(nextCodePoint(bytes, length, &at)) * em;
    return x;
}

}  // namespace

void initPlaceholderGlyphs(PlaceholderGlyphs* p, Allocator* a) { p->pixels.init(a); }
void freePlaceholderGlyphs(PlaceholderGlyphs* p) { p->pixels.free(); }

GlyphSource placeholderGlyphSource(PlaceholderGlyphs* p) {
    return {p, placeholderText, placeholderMusic, placeholderFace, placeholderRasterize};
}

TextMeasure placeholderMeasure(PlaceholderGlyphs* p) { return {p, placeholderMeasureText}; }

}  // namespace kv
