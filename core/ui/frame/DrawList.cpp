#include "core/ui/frame/DrawList.h"

#include <cstring>

#include "core/base/Check.h"

namespace kv {

void DrawCommand::setTimed(DrawCommand* command, float onTick, float offTick, uint32_t highlightColour) {
    command->flags |= kDrawTimed;
    command->on = onTick;
    command->off = offTick;
    command->highlight = highlightColour;
}

void DrawList::init(Allocator* a) {
    commands = nullptr;
    count = 0;
    capacity = 0;
    allocator = allocatorOrDefault(a);
    textBytes.init(allocator);
}

void DrawList::free() {
    if (commands) allocator->free(allocator->user, commands, uint64_t(capacity) * sizeof(DrawCommand));
    commands = nullptr;
    count = 0;
    capacity = 0;
    textBytes.free();
}

void DrawList::clear() {
    count = 0;
    textBytes.count = 0;
}

void DrawList::grow(uint32_t n) {
    if (capacity >= n) return;
    uint64_t want = capacity ? uint64_t(capacity) * 2 : 8;
    while (want < n) want *= 2;
    if (want > 0xFFFFFFFFull) want = 0xFFFFFFFFull;
    if (!allocator) allocator = defaultAllocator();
    auto* grown = static_cast<DrawCommand*>(allocator->alloc(allocator->user, want * sizeof(DrawCommand), 4));
    KV_CHECK(grown);
    if (count) std::memcpy(grown, commands, uint64_t(count) * sizeof(DrawCommand));
    if (commands) allocator->free(allocator->user, commands, uint64_t(capacity) * sizeof(DrawCommand));
    commands = grown;
    capacity = uint32_t(want);
}

DrawCommand* DrawList::append() {
    grow(count + 1);
    DrawCommand* c = &commands[count++];
    std::memset(c, 0, sizeof *c);
    return c;
}

DrawCommand* DrawList::rect(float x0, float y0, float x1, float y1, float radius, uint32_t colour) {
    return rectAt(0, x0, 0, x1, y0, y1, radius, colour);
}

DrawCommand* DrawList::rectAt(float t0, float x0, float t1, float x1, float y0, float y1, float radius,
                              uint32_t colour) {
    DrawCommand* c = append();
    c->kind = kDrawRect;
    c->colour = colour;
    c->t0 = t0;
    c->t1 = t1;
    c->x0 = x0;
    c->x1 = x1;
    c->y0 = y0;
    c->y1 = y1;
    c->size = radius;
    return c;
}

DrawCommand* DrawList::line(float x0, float y0, float x1, float y1, float width, uint32_t colour) {
    return lineAt(0, x0, 0, x1, y0, y1, width, colour);
}

DrawCommand* DrawList::lineAt(float t0, float x0, float t1, float x1, float y0, float y1, float width,
                              uint32_t colour) {
    DrawCommand* c = rectAt(t0, x0, t1, x1, y0, y1, width, colour);
    c->kind = kDrawLine;
    return c;
}

DrawCommand* DrawList::text(float x, float y, uint16_t font, uint8_t flags, const char* bytes, uint32_t length,
                            uint32_t colour) {
    return textAt(0, x, y, font, flags, bytes, length, colour);
}

DrawCommand* DrawList::textAt(float t, float x, float y, uint16_t font, uint8_t flags, const char* bytes,
                              uint32_t length, uint32_t colour) {
    const uint32_t offset = textBytes.count;
    if (length) {
        textBytes.grow(uint64_t(textBytes.count) + length);
        std::memcpy(textBytes.data + textBytes.count, bytes, length);
        textBytes.count += length;
    }
    DrawCommand* c = append();
    c->kind = kDrawText;
    c->flags = flags;
    c->font = font;
    c->colour = colour;
    c->textOffset = offset;
    c->textLength = length;
    c->t0 = c->t1 = t;
    c->x0 = c->x1 = x;
    c->y0 = c->y1 = y;
    return c;
}

DrawCommand* DrawList::wave(float t0, float x0, float t1, float x1, float y0, float y1, float amplitude,
                            float wavelength, float width, uint32_t colour) {
    DrawCommand* c = rectAt(t0, x0, t1, x1, y0, y1, width, colour);
    c->kind = KV_CMD_WAVE;
    c->on = amplitude;
    c->off = wavelength;
    return c;
}

FontMetrics* uiFontMetrics(FontMetrics* out, uint32_t font, float scale) {
    static constexpr float kSizes[] = {11, 11, 11, 9.5f, 20};
    const float size = (font < 5 ? kSizes[font] : 11.0f) * scale;
    out->size = size;
    out->ascent = size * 0.76f;
    out->descent = size * 0.22f;
    out->capHeight = size * 0.71f;
    return out;
}

float centredBaseline(uint32_t font, float top, float bottom) {
    FontMetrics m;
    uiFontMetrics(&m, font, 1.0f);
    return (top + bottom) / 2 + m.size * 0.71f / 2;
}

}  // namespace kv
