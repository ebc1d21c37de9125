#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

struct Palette;

enum DrawKind : uint8_t {
    kDrawRect = 0,
    kDrawLine = 1,
    kDrawText = 2,
    kDrawImage = 3,
    KV_CMD_WAVE = 4,
};

enum DrawFlag : uint8_t {
    kDrawTimed = 0x01,
    kDrawCentred = 0x02,
    kDrawRightAligned = 0x04,
    kDrawClipped = 0x08,
    kDrawOutline = 0x10,
    kDrawPaper = 0x20,
    KV_CMD_LEAD = 0x40,
};

// One drawing command. The renderer reads these records in place, so the
// field order and widths are fixed.
struct DrawCommand {
    uint8_t kind;
    uint8_t flags;
    uint16_t font;
    uint32_t colour;     // 0xRRGGBBAA, straight alpha
    uint32_t highlight;  // colour a timed command lights up to; paper grain tint
    uint32_t textOffset; // text: offset in the list's text; image: picture id
    uint32_t textLength;
    float t0, t1;        // tick anchors, relative to the layer's origin tick
    float x0, x1;        // offsets from the anchors' screen x
    float y0, y1;
    float size;          // corner radius, line width or font size
    float on, off;       // timed onset and release; wave amplitude and wavelength

    static void setTimed(DrawCommand* command, float on, float off, uint32_t highlight);
};
static_assert(sizeof(DrawCommand) == 56);
static_assert(offsetof(DrawCommand, colour) == 4 && offsetof(DrawCommand, textOffset) == 12);
static_assert(offsetof(DrawCommand, t0) == 20 && offsetof(DrawCommand, y0) == 36);
static_assert(offsetof(DrawCommand, size) == 44 && offsetof(DrawCommand, off) == 52);

// Fixed-size commands plus one buffer holding the bytes of every text command.
// A list over the per-frame arena is never freed; the arena's reset takes it.
struct DrawList {
    DrawCommand* commands;
    uint32_t count;
    uint32_t capacity;
    Allocator* allocator;
    Array<char> textBytes;  // UTF-8 of every text command, back to back, no terminators

    void init(Allocator* a);
    void free();
    void clear();
    void grow(uint32_t n);

    // Every append answers the new command, valid until the next append.
    DrawCommand* rect(float x0, float y0, float x1, float y1, float radius, uint32_t colour);
    DrawCommand* rectAt(float t0, float x0, float t1, float x1, float y0, float y1, float radius, uint32_t colour);
    DrawCommand* line(float x0, float y0, float x1, float y1, float width, uint32_t colour);
    DrawCommand* lineAt(float t0, float x0, float t1, float x1, float y0, float y1, float width, uint32_t colour);
    DrawCommand* text(float x, float y, uint16_t font, uint8_t flags, const char* bytes, uint32_t length,
                      uint32_t colour);
    DrawCommand* textAt(float t, float x, float y, uint16_t font, uint8_t flags, const char* bytes, uint32_t length,
                        uint32_t colour);
    DrawCommand* wave(float t0, float x0, float t1, float x1, float y0, float y1, float amplitude, float wavelength,
                      float width, uint32_t colour);

    // Padlock glyph centred on (x, y) and the badge that hangs one from a corner.
    void lockGlyph(float x, float y, float size, uint32_t colour);
    void lockBadge(const Palette& palette, float x, float y, uint32_t colour);

    // One of the nineteen tool icons (1 to 19) centred on (cx, cy); others draw nothing.
    void toolIcon(uint8_t icon, float cx, float cy, uint32_t colour);

    DrawCommand* append();
};

struct FontMetrics {
    float size;
    float ascent;
    float descent;
    float capHeight;
};

// Interface fonts 0 to 4 have fixed sizes; the core places text with these
// wherever it does not measure.
FontMetrics* uiFontMetrics(FontMetrics* out, uint32_t font, float scale);

// The baseline that centres the font's cap height between top and bottom.
float centredBaseline(uint32_t font, float top, float bottom);

}  // namespace kv
