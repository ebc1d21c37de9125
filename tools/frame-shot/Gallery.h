#pragma once

// Frames for pictures of the interface: every widget kind in every state,
// and the tools tray, built through the core as the views build them.

#include <cstdint>

#include "core/ui/frame/DrawList.h"
#include "core/ui/frame/FrameLayers.h"
#include "core/ui/frame/TextMeasure.h"
#include "core/ui/widgets/Palette.h"

namespace kv {

struct Shot {
    DrawList list;
    FrameLayer layer;
    ViewFrame frame;
};

// The widget gallery in an appearance (kAppearanceLight or kAppearanceDark).
void buildWidgetGallery(Shot* out, uint8_t appearance, TextMeasure measure);
// A phone window's tray with the keypad in front and the tuner beside it.
void buildTrayShot(Shot* out, uint8_t appearance, TextMeasure measure);
// Makes the list the shot's one layer, in a frame of its size on the
// palette's background.
void finishShot(Shot* out, const Palette& palette, float width, float height);
void freeShot(Shot* shot);

struct ShotKind {
    const char* name;  // file name without extension
    void (*build)(Shot* out, uint8_t appearance, TextMeasure measure);
    uint8_t appearance;
    float scale;
};
extern const ShotKind kShots[];
extern const uint32_t kShotCount;

}  // namespace kv
