#pragma once

#include <cstdint>

namespace kv {

// 0xRRGGBBAA, straight alpha.
using Colour = uint32_t;

constexpr uint32_t kPaletteSize = 88;

enum Appearance : uint8_t {
    kAppearanceLight = 0,
    kAppearanceDark = 1,
};

// Every interface colour, named by index so that switching the appearance
// recolours everything.
struct Palette {
    Colour colours[kPaletteSize];
    Colour operator[](uint32_t i) const { return colours[i]; }
};

// The five state flags every widget takes (each 0 or 1). A disabled widget
// ignores hovered and pressed.
struct WidgetState {
    uint8_t hovered;
    uint8_t pressed;
    uint8_t on;
    uint8_t disabled;
    uint8_t focused;
};
static_assert(sizeof(WidgetState) == 5);

// Palette indexes that widgets name by role.
enum PaletteIndex : uint32_t {
    kPalBackground = 0,
    kPalSeparator = 5,
    kPalText = 12,
    kPalTextSecondary = 13,
    kPalSeriesFirst = 31,
    kPalStrip = 37,
    kPalCard = 39,
    kPalPanel = 40,
    kPalShadow = 44,
    kPalAccent = 51,
    kPalAccentText = 52,
    kPalSuccess = 54,
    kPalWarning = 55,
    kPalError = 57,
    kPalErrorText = 58,
    kPalPopUp = 59,
    kPalNeutral = 60,
    kPalAccentHover = 61,
    kPalAccentPressed = 62,
    kPalOnAccent = 63,
    kPalOnTint = 64,
    kPalOnOutline = 65,
    kPalOnText = 66,
    kPalHover = 67,
    kPalPressed = 68,
    kPalSecondary = 69,
    kPalSecondaryHover = 70,
    kPalSecondaryPressed = 71,
    kPalField = 72,
    kPalControlOutline = 73,
    kPalTrack = 74,
    kPalFaint = 75,
    kPalThumb = 76,
    kPalDestructiveText = 77,
    kPalDestructive = 78,
    kPalSegmentSelected = 80,
    kPalHairline = 81,
};

Palette* buildPalette(Palette* out, uint8_t appearance);
Colour mixColour(Colour a, Colour b, float t);
Colour withAlpha(Colour c, uint32_t alpha);
// Alpha times factor, rounded to nearest (ties to even); colour channels kept.
Colour scaleAlpha(Colour c, float factor);
Colour trackColour(uint32_t n);
Colour dimIfDisabled(Colour c, WidgetState state);
// Dark text (0x1c1d21ff) or white, whichever contrasts more; ties go to dark.
Colour contrastingTextColour(Colour background);

}  // namespace kv
