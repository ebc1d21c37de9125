#include <cmath>
#include <cstring>

#include "core/ui/widgets/Painter.h"

namespace kv {

WidgetRect closeButtonRect(float right, float top) { return {right - 34, top + 6, right - 10, top + 30}; }

void Painter::plainCard(float x0, float y0, float x1, float y1) {
    fill(x0, y0, x1, y1, 10, (*palette)[kPalCard]);
    outline(x0, y0, x1, y1, 10, (*palette)[kPalHairline]);
}

void Painter::shadowedPanel(float x0, float y0, float x1, float y1, float radius) {
    const Colour shadow = (*palette)[kPalShadow];
    fill(x0 - 6, y0, x1 + 6, y1 + 12, radius + 6, shadow);
    fill(x0 - 4, y0, x1 + 4, y1 + 8, radius + 4, shadow);
    fill(x0 - 2, y0, x1 + 2, y1 + 4, radius + 2, shadow);
    fill(x0, y0, x1, y1, radius, (*palette)[kPalPanel]);
    outline(x0, y0, x1, y1, radius, (*palette)[kPalHairline]);
}

float Painter::card(float x0, float y0, float x1, float y1, const char* title, const char* subtitle,
                    WidgetRect* closeRect) {
    shadowedPanel(x0, y0, x1, y1, 10);
    float limit = x1 - 12;
    if (closeRect) {
        *closeRect = closeButtonRect(x1, y0);
        const float cx = x1 - 22;
        const float cy = y0 + 18;
        const Colour c = (*palette)[kPalTextSecondary];
        list->line(cx - 4.5f, cy - 4.5f, cx + 4.5f, cy + 4.5f, 1.5f, c);
        list->line(cx - 4.5f, cy + 4.5f, cx + 4.5f, cy - 4.5f, 1.5f, c);
        limit = closeRect->x0 - 6;
    }
    const float baseline = y0 + 22.5f;
    float subtitleX = x0 + 14;
    if (title && *title) {
        DrawCommand* c = list->text(x0 + 14, baseline, 1, kDrawClipped, title, uint32_t(std::strlen(title)),
                                    (*palette)[kPalText]);
        c->x1 = limit;
        subtitleX = x0 + 14 + textWidth(1, title) + 8;
    }
    if (subtitle && *subtitle && subtitleX < limit - 20) {
        DrawCommand* c = list->text(subtitleX, baseline, 0, kDrawClipped, subtitle, uint32_t(std::strlen(subtitle)),
                                    (*palette)[kPalTextSecondary]);
        c->x1 = limit;
    }
    list->line(x0 + 1, y0 + 35.5f, x1 - 1, y0 + 35.5f, 1, (*palette)[kPalSeparator]);
    return y0 + 36;
}

void Painter::caption(float x, float y, const char* text) { label(x, y, 1, 0, text, (*palette)[kPalTextSecondary]); }

void Painter::clippedCaption(float x, float y, float width, const char* text, bool enabled) {
    if (!text || !*text) return;
    const Colour c = enabled ? (*palette)[kPalTextSecondary] : withAlpha((*palette)[kPalTextSecondary], 102);
    list->text(x, y + 4, 1, kDrawClipped, text, uint32_t(std::strlen(text)), c)->x1 = x + width;
}

void Painter::rowHighlight(float x0, float y0, float x1, float y1, WidgetState state) {
    if (state.on) fill(x0, y0, x1, y1, 4, (*palette)[kPalOnTint]);
    else if (isPressed(state)) fill(x0, y0, x1, y1, 4, (*palette)[kPalPressed]);
    else if (isHovered(state)) fill(x0, y0, x1, y1, 4, (*palette)[kPalHover]);
}

namespace {

constexpr float kMark12 = 48.0f / 66.0f;
constexpr float kMark3 = 57.0f / 66.0f;

}  // namespace

void Painter::levelMeter(float x0, float y0, float x1, float y1, float level, float peak, bool clipped, bool vertical) {
    const float thickness = vertical ? x1 - x0 : y1 - y0;
    const float rho = thickness / 2 < 4 ? thickness / 2 : 4;
    const float length = vertical ? y1 - y0 : x1 - x0;
    // A stretch [a, b] of the meter's length as a rectangle.
    auto stretch = [&](float a, float b, float radius, Colour c) {
        if (vertical) fill(x0, y1 - b * length, x1, y1 - a * length, radius, c);
        else fill(x0 + a * length, y0, x0 + b * length, y1, radius, c);
    };
    const Palette& p = *palette;
    fill(x0, y0, x1, y1, rho, p[kPalFaint]);
    if (clipped) {
        if (vertical) fill(x0, y0, x1, y0 + 3, rho, p[kPalError]);
        else fill(x1 - 3, y0, x1, y1, rho, p[kPalError]);
    }
    if (level > 0) {
        const float d = 20 * std::log10(level);
        float t = (d + 60) / 66;
        if (t > 1) t = 1;
        if (d > -60) stretch(0, t < kMark12 ? t : kMark12, rho, p[kPalSuccess]);
        if (d > -12) stretch(kMark12, t < kMark3 ? t : kMark3, 0, p[kPalWarning]);
        if (d > -3) stretch(kMark3, t, 0, p[kPalError]);
    }
    if (peak > 0) {
        const float d = 20 * std::log10(peak);
        float t = (d + 60) / 66;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const Colour c = p[d > -3 ? kPalError : d > -12 ? kPalWarning : kPalSuccess];
        if (vertical) fill(x0, y1 - t * length - 1, x1, y1 - t * length + 1, 0, c);
        else fill(x0 + t * length - 1, y0, x0 + t * length + 1, y1, 0, c);
    }
}

void Painter::progressBar(float x0, float y0, float x1, float y1, float fraction) {
    const float r = (y1 - y0) / 2;
    fill(x0, y0, x1, y1, r, (*palette)[kPalFaint]);
    const float f = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
    if (f > 0) fill(x0, y0, x0 + (x1 - x0) * f, y1, r, (*palette)[kPalAccent]);
}

}  // namespace kv
