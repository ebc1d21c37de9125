#include <cmath>
#include <cstring>

#include "core/ui/widgets/Painter.h"

namespace kv {

float knobDiameter(uint8_t sizeClass) { return sizeClass == kSizeTouch ? 44 : 28; }
float thumbRadius(uint8_t sizeClass) { return sizeClass == kSizeTouch ? 12 : 7; }
float stepperSign(uint8_t sizeClass) { return sizeClass == kSizeTouch ? 6 : 4.5f; }
float switchHalfHeight(uint8_t sizeClass) { return sizeClass == kSizeTouch ? 13 : 9.5f; }
float switchWidth(uint8_t sizeClass) { return sizeClass == kSizeTouch ? 44 : 32; }
float checkboxSide(uint8_t sizeClass) { return sizeClass == kSizeTouch ? 22 : 14; }

namespace {

constexpr float kKnobStart = -2.3561945f;  // -3pi/4, straight up is 0, clockwise
constexpr float kKnobSweep = 4.712389f;    // 3pi/2

float knobAngle(float p) { return p < 0 ? kKnobStart : kKnobStart + kKnobSweep * (p < 1 ? p : 1); }

void knobLine(DrawList* list, float cx, float cy, float a0, float a1, float radius, float width, Colour c) {
    list->line(cx + std::sin(a0) * radius, cy - std::cos(a0) * radius, cx + std::sin(a1) * radius,
               cy - std::cos(a1) * radius, width, c);
}

}  // namespace

void Painter::segmented(float x0, float y0, float x1, float y1, const char* const* labels, uint32_t count,
                        int32_t selected, int32_t hovered, bool disabled) {
    const WidgetState state = {0, 0, 0, uint8_t(disabled ? 1 : 0), 0};
    const float r = controlRadius(sizeClass);
    fill(x0, y0, x1, y1, r, colour(kPalNeutral, state));
    if (count == 0) return;
    const float w = (x1 - x0) / float(count);
    for (uint32_t i = 0; i < count; ++i) {
        const float u = x0 + float(i) * w;
        const float v = u + w;
        const bool isSelected = int32_t(i) == selected;
        if (isSelected) {
            fill(u + 2, y0 + 3, v - 2, y1 - 1, r - 2, colour(kPalShadow, state));
            fill(u + 2, y0 + 2, v - 2, y1 - 2, r - 2, colour(kPalSegmentSelected, state));
        } else if (int32_t(i) == hovered && !disabled) {
            fill(u + 2, y0 + 2, v - 2, y1 - 2, r - 2, (*palette)[kPalHover]);
        }
        const char* text = labels ? labels[i] : nullptr;
        label((u + v) / 2, labelBaseline(y0, y1), isSelected ? 1 : 0, kDrawCentred, text,
              colour(isSelected ? kPalText : kPalTextSecondary, state));
    }
}

void Painter::stepper(float x0, float y0, float x1, float y1, const char* text, int32_t hoveredEnd, bool disabled,
                      Colour textColour) {
    const WidgetState state = {0, 0, 0, uint8_t(disabled ? 1 : 0), 0};
    const float h = y1 - y0;
    const float cy = (y0 + y1) / 2;
    const float r = controlRadius(sizeClass);
    const float b = stepperSign(sizeClass);
    fill(x0, y0, x1, y1, r, colour(kPalNeutral, state));
    if (!disabled && hoveredEnd == 0) fill(x0, y0, x0 + h, y1, r, (*palette)[kPalHover]);
    if (!disabled && hoveredEnd == 1) fill(x1 - h, y0, x1, y1, r, (*palette)[kPalHover]);
    const Colour sign = colour(kPalText, state);
    list->line(x0 + h / 2 - b, cy, x0 + h / 2 + b, cy, 1.4f, sign);
    list->line(x1 - h / 2 - b, cy, x1 - h / 2 + b, cy, 1.4f, sign);
    list->line(x1 - h / 2, cy - b, x1 - h / 2, cy + b, 1.4f, sign);
    label((x0 + x1) / 2, cy + 4, 0, kDrawCentred, text,
          dimIfDisabled(textColour ? textColour : (*palette)[kPalText], state));
}

void Painter::slider(float x0, float x1, float y, float value, WidgetState state) {
    const float v = value < 0 ? 0 : value > 1 ? 1 : value;
    const float xv = x0 + (x1 - x0) * v;
    const float R = thumbRadius(sizeClass);
    fill(x0, y - 2, x1, y + 2, 2, colour(kPalTrack, state));
    if (xv > x0) fill(x0, y - 2, xv, y + 2, 2, colour(kPalAccent, state));
    fill(xv - R, y - R + 1, xv + R, y + R + 1, R, colour(kPalShadow, state));
    fill(xv - R, y - R, xv + R, y + R, R, colour(kPalThumb, state));
    outline(xv - R, y - R, xv + R, y + R, R, colour(kPalControlOutline, state));
    ringIfFocused(xv - R, y - R, xv + R, y + R, R, state);
}

void Painter::knob(float cx, float cy, float value, WidgetState state, float origin, float diameter) {
    const float D = diameter > 0 ? diameter : knobDiameter(sizeClass);
    const float R = D / 2;
    const float a = R - 2;
    const Colour track = colour(kPalTrack, state);
    for (int k = 1; k <= 24; ++k)
        knobLine(list, cx, cy, kKnobStart + float(k - 1) * kKnobSweep / 24, kKnobStart + float(k) * kKnobSweep / 24, a, 3,
                 track);
    const float tv = knobAngle(value);
    const float to = knobAngle(origin);
    if (std::fabs(tv - to) > 0.0001f) {
        const float lo = tv < to ? tv : to;
        const float span = std::fabs(tv - to);
        const int n = int(std::ceil(span / 0.2f));
        const Colour arc = colour(kPalAccent, state);
        for (int i = 0; i < n; ++i)
            knobLine(list, cx, cy, lo + span * float(i) / float(n), lo + span * float(i + 1) / float(n), a, 3, arc);
    }
    const float b = D < 28 ? a - 3 : a - 5;
    fill(cx - b, cy - b, cx + b, cy + b, b,
         colour(isHovered(state) || isPressed(state) ? kPalHover : kPalNeutral, state));
    list->line(cx + std::sin(tv) * (b - 6) * 0.2f, cy - std::cos(tv) * (b - 6) * 0.2f, cx + std::sin(tv) * (b - 1),
               cy - std::cos(tv) * (b - 1), 2, colour(kPalText, state));
    ringIfFocused(cx - R, cy - R, cx + R, cy + R, R, state);
}

void Painter::toggleSwitch(float right, float cy, WidgetState state) {
    const float e = switchHalfHeight(sizeClass);
    const float W = switchWidth(sizeClass);
    Colour track;
    if (state.on) {
        track = colour(isPressed(state) ? kPalAccentPressed : kPalAccent, state);
    } else {
        track = (*palette)[kPalTrack];
        if (isPressed(state)) track = withAlpha(track, (track & 0xff) + (track & 0xff) / 2);
        track = dimIfDisabled(track, state);
    }
    fill(right - W, cy - e, right, cy + e, e, track);
    const float m = state.on ? right - e : right - W + e;
    const float t = e - 2;
    fill(m - t, cy - t + 1, m + t, cy + t + 1, t, colour(kPalShadow, state));
    fill(m - t, cy - t, m + t, cy + t, t, colour(kPalThumb, state));
    ringIfFocused(right - W, cy - e, right, cy + e, e, state);
}

void Painter::checkbox(float x, float y, WidgetState state) {
    const float S = checkboxSide(sizeClass);
    const float k = S / 14;
    if (state.on) {
        fill(x, y, x + S, y + S, 4, colour(kPalAccent, state));
        const Colour mark = colour(kPalOnAccent, state);
        list->line(x + 3.5f * k, y + 7.5f * k, x + 6 * k, y + 10 * k, 1.6f * k, mark);
        list->line(x + 6 * k, y + 10 * k, x + 10.5f * k, y + 4.5f * k, 1.6f * k, mark);
    } else {
        fill(x, y, x + S, y + S, 4, colour(isHovered(state) ? kPalHover : kPalField, state));
        outline(x, y, x + S, y + S, 4, colour(kPalControlOutline, state));
    }
    ringIfFocused(x, y, x + S, y + S, 4, state);
}

void Painter::textField(float x0, float y0, float x1, float y1, const char* text, const char* placeholder,
                        WidgetState state) {
    const float r = controlRadius(sizeClass);
    const bool edited = state.on && !state.disabled;
    if (edited) fill(x0 - 3, y0 - 3, x1 + 3, y1 + 3, r + 3, (*palette)[kPalOnTint]);
    fill(x0, y0, x1, y1, r, colour(kPalField, state));
    outline(x0, y0, x1, y1, r,
            colour(edited ? kPalAccent : isHovered(state) ? kPalOnOutline : kPalControlOutline, state));
    const bool hasText = text && *text;
    const char* shown = hasText ? text : placeholder;
    if (shown && *shown) {
        DrawCommand* c = list->text(x0 + 8, labelBaseline(y0, y1), 0, kDrawClipped, shown, uint32_t(std::strlen(shown)),
                                    colour(hasText ? kPalText : kPalTextSecondary, state));
        c->x1 = x1 - 8;
    }
    if (!state.on) ringIfFocused(x0, y0, x1, y1, r, state);
}

float Painter::fieldWidth(const char* text) const { return textWidth(0, text) + 40; }

void Painter::popupButton(float x0, float y0, float x1, float y1, const char* text, WidgetState state) {
    const float r = controlRadius(sizeClass);
    const float cy = (y0 + y1) / 2;
    uint32_t index = kPalSecondary;
    if (!state.disabled) {
        if (state.pressed || state.on) index = kPalSecondaryPressed;
        else if (state.hovered) index = kPalSecondaryHover;
    }
    fill(x0, y0, x1, y1, r, colour(index, state));
    if (text && *text) {
        DrawCommand* c = list->text(x0 + 10, cy + 4, 0, kDrawClipped, text, uint32_t(std::strlen(text)), colour(kPalText, state));
        c->x1 = x1 - 22;
    }
    const Colour chevronColour = colour(kPalTextSecondary, state);
    list->line(x1 - 15.5f, cy - 1.575f, x1 - 12, cy + 1.925f, 1.2f, chevronColour);
    list->line(x1 - 12, cy + 1.925f, x1 - 8.5f, cy - 1.575f, 1.2f, chevronColour);
    ringIfFocused(x0, y0, x1, y1, r, state);
}

}  // namespace kv
