#pragma once

// Text drawn as blocks until the fonts are in: every character a box of its
// letter's rough shape (capital, x-height, ascender, descender), so frames
// can be drawn and measured the same way before real shaping exists.

#include <cstdint>

#include "core/ui/frame/TextMeasure.h"
#include "platform/linux/render/GlyphSource.h"

namespace kv {

struct PlaceholderGlyphs {
    Array<uint8_t> pixels;  // the last rasterised glyph
};

void initPlaceholderGlyphs(PlaceholderGlyphs* p, Allocator* a);
void freePlaceholderGlyphs(PlaceholderGlyphs* p);
GlyphSource placeholderGlyphSource(PlaceholderGlyphs* p);
// The core's measure hook over the same advances.
TextMeasure placeholderMeasure(PlaceholderGlyphs* p);

}  // namespace kv
