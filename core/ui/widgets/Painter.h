#pragma once

#include <cstdint>

#include "core/ui/frame/DrawList.h"
#include "core/ui/frame/TextMeasure.h"
#include "core/ui/widgets/Palette.h"

namespace kv {

enum SizeClass : uint8_t {
    kSizeNormal = 0,
    kSizeTouch = 1,
};

// Metrics that follow the size class; only 1 selects the touch column.
float rowHeight(uint8_t sizeClass);
float controlRadius(uint8_t sizeClass);
float buttonHeight(uint8_t sizeClass);
float tallControlHeight(uint8_t sizeClass);
float switchHeight(uint8_t sizeClass);

enum ButtonStyle : uint32_t {
    kButtonPrimary = 0,
    kButtonSecondary = 1,
    kButtonPlain = 2,
    kButtonDestructive = 3,
};

struct WidgetRect;

struct NoticeOptions {
    uint8_t closable;
    uint8_t twoLine;
    uint8_t bigCloseTarget;
};

// Hit rectangles of a notice: the action label, then the close cross (zero when absent).
struct NoticeRects {
    float action[4];
    float close[4];
};

// The card's rectangle and the centre of its icon.
struct NoticeFrame {
    float x0, y0, x1, y1;
    float iconX, iconY;
};

enum NoticeStatus : uint32_t {
    kNoticeInfo = 1,
    kNoticeSuccess = 2,
    kNoticeWarning = 3,
    kNoticeError = 4,
};

// Without a measure hook, interface text is taken as this many points a byte.
constexpr float kFallbackPointsPerByte = 6.5f;

// What every widget draws with. Widgets only append commands: the caller
// owns the rectangle, hit-tests with the same geometry and passes the state.
struct Painter {
    DrawList* list;
    const Palette* palette;
    TextMeasure measure;
    uint8_t sizeClass;

    static Painter* init(Painter* out, DrawList* list, const Palette* palette, TextMeasure measure, uint8_t sizeClass);

    float textWidth(uint32_t font, const char* text) const;
    float textWidthN(uint32_t font, const char* bytes, uint32_t length) const;
    float buttonWidth(uint32_t style, const char* label) const;
    float chipWidth(const char* label, float extra) const;

    void focusRing(float x0, float y0, float x1, float y1, float radius);

    void button(float x0, float y0, float x1, float y1, uint32_t style, const char* label, WidgetState state);
    Colour toggleButton(float x0, float y0, float x1, float y1, uint32_t style, const char* label, WidgetState state);
    Colour toolButton(float x0, float y0, float x1, float y1, WidgetState state, bool pill);
    void muteSoloButton(float x0, float y0, float x1, float y1, bool solo, WidgetState state);
    Colour pillButton(float x0, float y0, float x1, float y1, WidgetState state);
    Colour chip(float x0, float y0, float x1, float y1, const char* label, WidgetState state, float textX);
    void plainDotChip(float x0, float y0, float x1, float y1, Colour dotColour, const char* label);
    void dotChip(float x0, float y0, float x1, float y1, Colour dotColour, const char* label, WidgetState state);
    void chevron(float x, float y, Colour colour, float halfWidth);

    // Value and input controls.
    void segmented(float x0, float y0, float x1, float y1, const char* const* labels, uint32_t count, int32_t selected,
                   int32_t hovered, bool disabled);
    void stepper(float x0, float y0, float x1, float y1, const char* label, int32_t hoveredEnd, bool disabled,
                 Colour textColour);
    void slider(float x0, float x1, float y, float value, WidgetState state);
    void knob(float cx, float cy, float value, WidgetState state, float origin, float diameter);
    void toggleSwitch(float right, float cy, WidgetState state);
    void checkbox(float x, float y, WidgetState state);
    void textField(float x0, float y0, float x1, float y1, const char* text, const char* placeholder, WidgetState state);
    float fieldWidth(const char* text) const;
    void popupButton(float x0, float y0, float x1, float y1, const char* label, WidgetState state);

    // Containers, captions and meters.
    void plainCard(float x0, float y0, float x1, float y1);
    void shadowedPanel(float x0, float y0, float x1, float y1, float radius);
    float card(float x0, float y0, float x1, float y1, const char* title, const char* subtitle, WidgetRect* closeRect);
    void caption(float x, float y, const char* text);
    void clippedCaption(float x, float y, float width, const char* text, bool enabled);
    void rowHighlight(float x0, float y0, float x1, float y1, WidgetState state);
    void levelMeter(float x0, float y0, float x1, float y1, float level, float peak, bool clipped, bool vertical);
    void progressBar(float x0, float y0, float x1, float y1, float fraction);

    void emptyMessage(float x0, float y0, float x1, float y1, const char* title, const char* body);

    // Transient messages: opacity 0 to 255 in place of a state.
    void hintBubble(float cx, float bottom, float maxWidth, const char* text, uint32_t opacity);
    float noticeWidth(const char* title, const char* detail, const char* action, bool closable) const;
    bool noticeFits(float available, const char* title, const char* detail, const char* action, bool closable) const;
    void notice(float right, float top, float maxWidth, uint32_t status, bool noIcon, const char* title,
                const char* detail, const char* action, uint32_t opacity, NoticeFrame* frame,
                NoticeOptions options, NoticeRects* rects);
    void noticePlain(float right, float top, float maxWidth, uint32_t status, bool noIcon, const char* title,
                     const char* detail, const char* action, uint32_t opacity, NoticeFrame* frame);

    // Helpers the controls share.
    Colour colour(uint32_t index, WidgetState state) const { return dimIfDisabled((*palette)[index], state); }
    void fill(float x0, float y0, float x1, float y1, float radius, Colour c);
    void outline(float x0, float y0, float x1, float y1, float radius, Colour c);
    void label(float x, float baseline, uint16_t font, uint8_t flags, const char* text, Colour c);
    void ringIfFocused(float x0, float y0, float x1, float y1, float radius, WidgetState state);
};

struct WidgetRect {
    float x0, y0, x1, y1;
};

// The 24-point close button of a card whose top-right corner is (right, top).
WidgetRect closeButtonRect(float right, float top);

// Size-class constants of the value controls.
float knobDiameter(uint8_t sizeClass);
float thumbRadius(uint8_t sizeClass);
float stepperSign(uint8_t sizeClass);
float switchHalfHeight(uint8_t sizeClass);
float switchWidth(uint8_t sizeClass);
float checkboxSide(uint8_t sizeClass);

inline bool isHovered(WidgetState s) { return s.hovered && !s.disabled; }
inline bool isPressed(WidgetState s) { return s.pressed && !s.disabled; }

// A one-line label centred vertically in a control sits here.
inline float labelBaseline(float y0, float y1) { return (y0 + y1) / 2 + 4; }

}  // namespace kv
