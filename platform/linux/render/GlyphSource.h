#pragma once

// What the renderer asks of the text system: shaped glyphs for a text
// command, and the pixels of one glyph at a scale. The text folder fills
// this table from its fonts; tests fill it with bitmaps of their own.

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

// One positioned glyph: face, em size in points, glyph index, and its pen
// position in points from the text's origin on the first baseline.
struct ShapedGlyph {
    uint64_t faceKey;
    float emSize;
    uint16_t glyph;
    float x, y;
};

enum GlyphPixelFormat : uint8_t {
    kGlyphCoverage = 0,  // one coverage byte a pixel
    kGlyphColour = 1,    // blue, green, red, alpha, premultiplied
};

// A rasterised glyph: its bounds in whole pixels from the pen position on
// the baseline (y grows downwards, so top is usually negative) and its rows
// top to bottom, tightly packed, in pixels (owned by the source, valid until
// its next call). Width or height 0 is an empty glyph (a space).
struct GlyphImage {
    int32_t left, top, width, height;
    uint8_t format;
    const uint8_t* pixels;
};

enum GlyphRaster : uint8_t {
    kGlyphRasterFailed = 0,  // not drawn, not remembered
    kGlyphRasterDone = 1,
};

struct GlyphSource {
    void* user;
    // Appends the glyphs of an interface or text font (0 to 4, 8 to 71) and
    // answers the width including trailing spaces.
    float (*textGlyphs)(void* user, uint32_t font, const char* bytes, uint32_t length, Array<ShapedGlyph>* out);
    // Music fonts 5 to 7 at a size; false when nothing was appended.
    bool (*musicGlyphs)(void* user, uint32_t font, const char* bytes, uint32_t length, float size,
                        Array<ShapedGlyph>* out, float* width);
    // 1, 2, 3 ... in the order faces were first met; 0 for an unknown face.
    uint32_t (*faceNumber)(void* user, uint64_t faceKey);
    // The glyph at emSize points and scale pixels per point.
    uint8_t (*rasterize)(void* user, const ShapedGlyph* glyph, float scale, GlyphImage* out);
};

}  // namespace kv
