#pragma once

// Brushes paint one property of many notes at once; the brush palette is
// their control strip (a floating bar, or the panel of the tray's Brush tool).

#include <cstdint>

#include "core/ui/frame/DrawList.h"

namespace kv {

struct KVView;
struct InputEvent;
struct TrayRect;

enum BrushKind : uint8_t {
    kBrushNone = 0,
    kBrushVelocity = 1,
    kBrushTiming = 2,
    kBrushLength = 3,
    kBrushDetune = 4,
};

enum BrushAction : uint8_t {
    kBrushRaise = 0,
    kBrushLower = 1,
    kBrushSoften = 2,
};

enum BrushItemKind : uint8_t {
    kBrushItemLens = 0,
    kBrushItemAction = 1,
    kBrushItemSizeSmaller = 2,
    kBrushItemSizeLarger = 3,
    kBrushItemSize = 4,
    kBrushItemStrengthSmaller = 5,
    kBrushItemStrengthLarger = 6,
    kBrushItemStrength = 7,
    kBrushItemDone = 8,
};

constexpr uint32_t kBrushItemCount = 14;
constexpr uint8_t kDragBrushStroke = 21;
constexpr uint32_t kBrushMaxNotes = 128;

struct BrushPaletteItem {
    float x0, y0, x1, y1;
    uint8_t kind;
    uint8_t value;
    const char* label;
};

// The platform's brush menus: kind ≤ 5, action ≤ 2; values out of range are ignored.
struct BrushState {
    uint8_t kind;
    uint8_t action;
    float size;
    float strength;
};

const char* brushLensName(uint32_t kind);
// The palette's labels: full, or the short forms where room is scarce.
const char* brushLensLabel(uint32_t kind, bool full);
const char* brushActionLabel(uint32_t action, bool full);
const char* brushStepName(uint32_t kind);  // the undo step of a stroke

void setBrushState(KVView* view, const BrushState& state);

bool brushPaletteRect(KVView* view, TrayRect* out);
void drawBrushPalette(KVView* view, DrawList* list);
bool brushPaletteInput(KVView* view, const InputEvent* event);

// The notes a brush at (x, y) covers: up to max ids with their weights and,
// when asked, their places; editCheck also skips repeats and notes on tracks
// the person may not edit.
uint32_t notesUnderBrush(KVView* view, float x, float y, uint64_t* notes, float* weights, uint32_t max,
                         bool editCheck, float* xs = nullptr, float* ys = nullptr);

}  // namespace kv
