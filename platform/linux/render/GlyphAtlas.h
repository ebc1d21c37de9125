#pragma once

// Glyph bitmaps in one shared 2048 x 2048 texture, packed on shelves; the
// whole atlas is emptied when a glyph no longer fits below the last row.

#include <cstdint>

#include "core/base/Array.h"
#include "platform/linux/render/GlyphSource.h"
#include "platform/linux/render/KeyIndex.h"

namespace kv {

constexpr int32_t kAtlasSize = 2048;

// Atlas rectangle in fractions of the atlas; quad in points from the pen
// position on the baseline; bitmap top in whole pixels from the baseline.
// An empty glyph is all zeros.
struct AtlasGlyph {
    float u0, v0, u1, v1;
    float left, top, right, bottom;
    float bitmapTop;
    uint8_t colour;
};

struct GlyphAtlas {
    bool hasDevice;           // a GL context is current and textures are made
    const GlyphSource* text;  // borrowed
    uint32_t texture;         // GL name, 0 until made
    float scale;
    uint32_t generation;
    KeyIndex map;
    Array<AtlasGlyph> glyphs;
    int32_t cursorX, cursorY;
    int32_t rowHeight;
    Array<uint8_t> cell;       // scratch cell image
    Array<uint32_t> textureRefs;  // texture name, reference count pairs: cache entries outlive a reset
    uint64_t textureUploads;   // glyph cells written, for tests and benchmarks

    void init(Allocator* a);
    void free();
    bool createTexture();
    void reset();
    // The glyph's entry, or null when it cannot be placed. Valid until the next reset.
    const AtlasGlyph* glyph(const ShapedGlyph& g);

    // Counted references to atlas textures; the last release deletes one.
    void retain(uint32_t texture);
    void release(uint32_t texture);
};

uint64_t atlasGlyphKey(uint32_t faceNumber, float scale, float emSize, uint16_t glyph);

}  // namespace kv
