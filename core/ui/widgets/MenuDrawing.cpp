#include "core/ui/widgets/MenuDrawing.h"

#include <cstring>

namespace kv {

namespace {
constexpr float kSeparatorHeight = 9;
constexpr float kPadding = 4;
constexpr float kRadius = 8;
}  // namespace

float drawMenuList(Painter& p, const MenuItem* items, uint32_t count, float x, float y, float width, int32_t hovered) {
    const float row = rowHeight(p.sizeClass);
    float height = 2 * kPadding;
    for (uint32_t i = 0; i < count; ++i)
        if (items[i].level == 0) height += (items[i].flags & kMenuSeparator) ? kSeparatorHeight : row;
    const Palette& pal = *p.palette;
    p.fill(x + 1, y + 2, x + width + 1, y + height + 3, kRadius, pal[kPalShadow]);
    p.fill(x, y, x + width, y + height, kRadius, pal[kPalPanel]);
    p.outline(x, y, x + width, y + height, kRadius, pal[kPalHairline]);
    float at = y + kPadding;
    for (uint32_t i = 0; i < count; ++i) {
        const MenuItem& m = items[i];
        if (m.level != 0) continue;
        if (m.flags & kMenuSeparator) {
            p.list->line(x + 8, at + kSeparatorHeight / 2, x + width - 8, at + kSeparatorHeight / 2, 1, pal[kPalSeparator]);
            at += kSeparatorHeight;
            continue;
        }
        const WidgetState state = {uint8_t(int32_t(i) == hovered), 0, uint8_t((m.flags & kMenuChecked) != 0),
                                   uint8_t((m.flags & kMenuEnabled) == 0), 0};
        if (isHovered(state)) p.fill(x + kPadding, at, x + width - kPadding, at + row, 4, pal[kPalHover]);
        const Colour text = p.colour(kPalText, state);
        const float baseline = labelBaseline(at, at + row);
        if (state.on) {
            p.list->line(x + 10, baseline - 4, x + 13, baseline - 1, 1.5f, text);
            p.list->line(x + 13, baseline - 1, x + 19, baseline - 8, 1.5f, text);
        }
        const char* tab = std::strchr(m.label, '\t');
        const uint32_t labelLength = tab ? uint32_t(tab - m.label) : uint32_t(std::strlen(m.label));
        DrawCommand* c = p.list->text(x + 26, baseline, 0, kDrawClipped, m.label, labelLength, text);
        c->x1 = x + width - (tab ? 70 : 24);
        if (tab) p.list->text(x + width - 12, baseline, 0, kDrawRightAligned, tab + 1, uint32_t(std::strlen(tab + 1)),
                              p.colour(kPalTextSecondary, state));
        if (m.flags & kMenuHeading) p.chevron(x + width - 14, at + row / 2, p.colour(kPalTextSecondary, state), 3.5f);
        at += row;
    }
    return height;
}

}  // namespace kv
