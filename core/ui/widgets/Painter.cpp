#include "core/ui/widgets/Painter.h"

#include <cstring>

namespace kv {

float rowHeight(uint8_t sizeClass) { return sizeClass == kSizeTouch ? 44 : 24; }
float controlRadius(uint8_t sizeClass) { return sizeClass == kSizeTouch ? 10 : 6; }
float buttonHeight(uint8_t sizeClass) { return sizeClass == kSizeTouch ? 36 : 28; }
float tallControlHeight(uint8_t sizeClass) { return sizeClass == kSizeTouch ? 44 : 32; }
float switchHeight(uint8_t sizeClass) { return sizeClass == kSizeTouch ? 26 : 19; }

Painter* Painter::init(Painter* out, DrawList* list, const Palette* palette, TextMeasure measure,
                       uint8_t sizeClass) {
    out->list = list;
    out->palette = palette;
    out->measure = measure;
    out->sizeClass = sizeClass;
    return out;
}

float Painter::textWidth(uint32_t font, const char* text) const {
    if (!text) return 0;
    return textWidthN(font, text, uint32_t(std::strlen(text)));
}

float Painter::textWidthN(uint32_t font, const char* bytes, uint32_t length) const {
    return measureText(&measure, font, bytes, length, kFallbackPointsPerByte);
}

float Painter::buttonWidth(uint32_t style, const char* text) const {
    return textWidth(1, text) + (style == kButtonPlain ? 8 : 24);
}

float Painter::chipWidth(const char* text, float extra) const { return extra + textWidth(1, text) + 20; }

void Painter::fill(float x0, float y0, float x1, float y1, float radius, Colour c) {
    if (c) list->rect(x0, y0, x1, y1, radius, c);
}

void Painter::outline(float x0, float y0, float x1, float y1, float radius, Colour c) {
    if (c) list->rect(x0, y0, x1, y1, radius, c)->flags |= kDrawOutline;
}

void Painter::label(float x, float baseline, uint16_t font, uint8_t flags, const char* text, Colour c) {
    if (text && *text) list->text(x, baseline, font, flags, text, uint32_t(std::strlen(text)), c);
}

void Painter::focusRing(float x0, float y0, float x1, float y1, float radius) {
    const Colour ring = (*palette)[kPalAccent];
    list->rect(x0 - 3, y0 - 3, x1 + 3, y1 + 3, radius + 3, ring)->flags |= kDrawOutline;
    list->rect(x0 - 4, y0 - 4, x1 + 4, y1 + 4, radius + 4, ring)->flags |= kDrawOutline;
}

void Painter::ringIfFocused(float x0, float y0, float x1, float y1, float radius, WidgetState state) {
    if (state.focused && !state.disabled) focusRing(x0, y0, x1, y1, radius);
}

namespace {

// The destructive fill grows stronger under the pointer: alpha doubled when
// pressed, one and a half times when hovered (the byte wraps as it is added).
Colour destructiveFill(const Palette& p, WidgetState state) {
    const Colour base = p[kPalDestructive];
    const uint32_t a = base & 0xff;
    if (isPressed(state)) return withAlpha(base, a + a);
    if (isHovered(state)) return withAlpha(base, a + a / 2);
    return base;
}

uint32_t neutralFillIndex(WidgetState state, uint32_t idle) {
    if (isPressed(state)) return kPalPressed;
    if (isHovered(state)) return kPalHover;
    return idle;
}

uint32_t secondaryFillIndex(WidgetState state) {
    if (isPressed(state)) return kPalSecondaryPressed;
    if (isHovered(state)) return kPalSecondaryHover;
    return kPalSecondary;
}

}  // namespace

void Painter::button(float x0, float y0, float x1, float y1, uint32_t style, const char* text, WidgetState state) {
    const float r = controlRadius(sizeClass);
    const Palette& p = *palette;
    Colour fillColour = 0;
    Colour outlineColour = 0;
    uint32_t labelIndex = kPalText;
    switch (style) {
        case kButtonPrimary:
            fillColour = p[isPressed(state) ? kPalAccentPressed : isHovered(state) ? kPalAccentHover : kPalAccent];
            labelIndex = kPalOnAccent;
            break;
        case kButtonSecondary:
            if (state.on) {
                fillColour = p[kPalOnTint];
                outlineColour = p[kPalOnOutline];
                labelIndex = kPalOnText;
            } else {
                fillColour = p[secondaryFillIndex(state)];
            }
            break;
        case kButtonPlain:
            if (isPressed(state)) fillColour = p[kPalPressed];
            else if (isHovered(state)) fillColour = p[kPalHover];
            labelIndex = kPalAccent;
            break;
        case kButtonDestructive:
            fillColour = destructiveFill(p, state);
            labelIndex = kPalDestructiveText;
            break;
        default: break;
    }
    fill(x0, y0, x1, y1, r, fillColour ? dimIfDisabled(fillColour, state) : 0);
    outline(x0, y0, x1, y1, r, outlineColour ? dimIfDisabled(outlineColour, state) : 0);
    label((x0 + x1) / 2, labelBaseline(y0, y1), 1, kDrawCentred, text, colour(labelIndex, state));
    ringIfFocused(x0, y0, x1, y1, r, state);
}

Colour Painter::toggleButton(float x0, float y0, float x1, float y1, uint32_t style, const char* text,
                             WidgetState state) {
    const float r = controlRadius(sizeClass);
    const Palette& p = *palette;
    Colour labelColour;
    Colour icon;
    if (style == kButtonDestructive) {
        fill(x0, y0, x1, y1, r, dimIfDisabled(destructiveFill(p, state), state));
        labelColour = icon = colour(kPalDestructiveText, state);
    } else if (state.on) {
        fill(x0, y0, x1, y1, r, colour(kPalOnTint, state));
        outline(x0, y0, x1, y1, r, colour(kPalOnOutline, state));
        labelColour = icon = colour(kPalOnText, state);
    } else {
        fill(x0, y0, x1, y1, r, colour(secondaryFillIndex(state), state));
        labelColour = colour(kPalText, state);
        icon = colour(kPalAccent, state);
    }
    label((x0 + x1) / 2, y1 - 9, 1, kDrawCentred, text, labelColour);
    ringIfFocused(x0, y0, x1, y1, r, state);
    return icon;
}

Colour Painter::toolButton(float x0, float y0, float x1, float y1, WidgetState state, bool pill) {
    const float r = pill ? (y1 - y0) / 2 : 6;
    if (state.on) {
        fill(x0, y0, x1, y1, r, colour(kPalOnTint, state));
        outline(x0, y0, x1, y1, r, colour(kPalOnOutline, state));
    } else if (isPressed(state) || isHovered(state)) {
        fill(x0, y0, x1, y1, r, colour(neutralFillIndex(state, 0), state));
    } else if (pill) {
        fill(x0, y0, x1, y1, r, colour(kPalNeutral, state));
    }
    ringIfFocused(x0, y0, x1, y1, r, state);
    return colour(state.on ? kPalOnText : kPalText, state);
}

void Painter::muteSoloButton(float x0, float y0, float x1, float y1, bool solo, WidgetState state) {
    const float r = controlRadius(sizeClass);
    Colour labelColour;
    if (state.on) {
        fill(x0, y0, x1, y1, r, colour(solo ? kPalAccent : kPalWarning, state));
        labelColour = (*palette)[kPalOnAccent];
    } else {
        fill(x0, y0, x1, y1, r, colour(neutralFillIndex(state, kPalNeutral), state));
        labelColour = (*palette)[kPalTextSecondary];
    }
    label((x0 + x1) / 2, labelBaseline(y0, y1), 1, kDrawCentred, solo ? "S" : "M", dimIfDisabled(labelColour, state));
    ringIfFocused(x0, y0, x1, y1, r, state);
}

Colour Painter::pillButton(float x0, float y0, float x1, float y1, WidgetState state) {
    const float r = (y1 - y0) / 2;
    const uint32_t index = isPressed(state) ? kPalAccentPressed : isHovered(state) ? kPalAccentHover : kPalAccent;
    fill(x0, y0, x1, y1, r, colour(index, state));
    ringIfFocused(x0, y0, x1, y1, r, state);
    return colour(kPalOnAccent, state);
}

Colour Painter::chip(float x0, float y0, float x1, float y1, const char* text, WidgetState state, float textX) {
    const float r = (y1 - y0) / 2;
    Colour labelColour;
    if (state.on) {
        fill(x0, y0, x1, y1, r, colour(kPalOnTint, state));
        outline(x0, y0, x1, y1, r, colour(kPalOnOutline, state));
        labelColour = colour(kPalOnText, state);
    } else {
        fill(x0, y0, x1, y1, r, colour(neutralFillIndex(state, kPalNeutral), state));
        labelColour = colour(kPalText, state);
    }
    const uint16_t font = state.on ? 1 : 0;
    if (textX < 0) label((x0 + x1) / 2, labelBaseline(y0, y1), font, kDrawCentred, text, labelColour);
    else label(textX, labelBaseline(y0, y1), font, 0, text, labelColour);
    ringIfFocused(x0, y0, x1, y1, r, state);
    return labelColour;
}

void Painter::plainDotChip(float x0, float y0, float x1, float y1, Colour dotColour, const char* text) {
    const float cy = (y0 + y1) / 2;
    fill(x0, y0, x1, y1, (y1 - y0) / 2, (*palette)[kPalNeutral]);
    list->rect(x0 + 10, cy - 3.5f, x0 + 17, cy + 3.5f, 3.5f, dotColour);
    label(x0 + 23, cy + 4, 0, 0, text, (*palette)[kPalText]);
}

void Painter::dotChip(float x0, float y0, float x1, float y1, Colour dotColour, const char* text,
                      WidgetState state) {
    if (!state.hovered && !state.pressed && !state.on && !state.disabled && !state.focused) {
        plainDotChip(x0, y0, x1, y1, dotColour, text);
        return;
    }
    const float r = (y1 - y0) / 2;
    const float cy = (y0 + y1) / 2;
    if (state.on) {
        fill(x0, y0, x1, y1, r, colour(kPalOnTint, state));
        outline(x0, y0, x1, y1, r, colour(kPalOnOutline, state));
    } else {
        fill(x0, y0, x1, y1, r, colour(neutralFillIndex(state, kPalNeutral), state));
    }
    list->rect(x0 + 10, cy - 3.5f, x0 + 17, cy + 3.5f, 3.5f, dimIfDisabled(dotColour, state));
    label(x0 + 23, cy + 4, state.on ? 1 : 0, 0, text, colour(state.on ? kPalOnText : kPalText, state));
    ringIfFocused(x0, y0, x1, y1, r, state);
}

void Painter::chevron(float x, float y, Colour c, float w) {
    list->line(x - w, y - 0.45f * w, x, y + 0.55f * w, 1.2f, c);
    list->line(x, y + 0.55f * w, x + w, y - 0.45f * w, 1.2f, c);
}

}  // namespace kv
