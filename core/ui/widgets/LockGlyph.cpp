#include "core/ui/frame/DrawList.h"
#include "core/ui/widgets/Palette.h"

namespace kv {

void DrawList::lockGlyph(float x, float y, float s, uint32_t colour) {
    const float lw = s >= 10 ? 1.6f : 1.2f;
    const float top = y - 0.7f * s;
    const float bodyTop = top + 0.42f * 1.4f * s;
    rect(x - s / 2, bodyTop, x + s / 2, y + 0.7f * s, 0.18f * s, colour);
    line(x - 0.3f * s, bodyTop, x - 0.3f * s, top + lw / 2, lw, colour);
    line(x + 0.3f * s, bodyTop, x + 0.3f * s, top + lw / 2, lw, colour);
    line(x - 0.3f * s, top, x + 0.3f * s, top, lw, colour);
}

void DrawList::lockBadge(const Palette& palette, float x, float y, uint32_t colour) {
    const float cx = x - 6;
    const float cy = y + 6;
    rect(cx - 7, cy - 7, cx + 7, cy + 7, 7, colour);
    rect(cx - 6, cy - 6, cx + 6, cy + 6, 6, palette[kPalOnTint]);
    lockGlyph(cx, cy, 6, palette[kPalOnText]);
}

}  // namespace kv
