#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/l10n/LocalText.h"
#include "core/ui/frame/InputEvent.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"
#include "core/ui/layout/PaneKinds.h"
#include "core/ui/tray/Brush.h"
#include "core/ui/widgets/Painter.h"

namespace kv {

namespace {

constexpr float kBarItemHeight = 22;
constexpr float kGroupGap = 10;

bool paintsHere(const KVView* v) {
    return v->paneKind != kPaneArrangement && v->paneKind != kPaneMixer && v->paneKind != kPaneSound;
}

bool hasBar(const KVView* v) {
    return v->brushKind && paintsHere(v) && !KVView::isCompact(v) && !KVView::usesTouchTray(v);
}

float timelineLeft(const KVView* v) { return v->paneKind == kPaneTracks ? KVView::gutterWidth(v) : v->headerWidth; }

// Characters, not bytes: continuation bytes do not count.
uint32_t characters(const char* text) {
    uint32_t n = 0;
    for (const char* c = text; *c; ++c) n += (uint8_t(*c) & 0xC0) != 0x80;
    return n;
}

uint32_t layoutBar(BrushPaletteItem* items, bool full, float* width) {
    uint32_t n = 0;
    float x = 0;
    auto put = [&](float w, uint8_t kind, uint8_t value, const char* label) {
        items[n++] = {x, 0, x + w, kBarItemHeight, kind, value, label};
        x += w;
    };
    auto labelled = [](const char* label) { return 16 + 7 * float(characters(label)); };
    for (uint8_t k = 1; k <= 4; ++k) put(labelled(brushLensLabel(k, full)), kBrushItemLens, k, brushLensLabel(k, full));
    x += kGroupGap;
    for (uint8_t a = 0; a < 3; ++a) put(labelled(brushActionLabel(a, full)), kBrushItemAction, a, brushActionLabel(a, full));
    x += kGroupGap;
    put(24, kBrushItemSizeSmaller, 0, "\xE2\x88\x92");
    put(34, kBrushItemSize, 0, "");
    put(24, kBrushItemSizeLarger, 0, "+");
    x += kGroupGap;
    put(24, kBrushItemStrengthSmaller, 0, "\xE2\x88\x92");
    put(48, kBrushItemStrength, 0, "");
    put(24, kBrushItemStrengthLarger, 0, "+");
    x += kGroupGap;
    const char* done = tr<"Done">();
    put(labelled(done), kBrushItemDone, 0, done);
    *width = x;
    return n;
}

}  // namespace

uint32_t KVView::layoutBrushBar(const KVView* v, BrushPaletteItem* items, float* width) {
    float w;
    uint32_t n = layoutBar(items, true, &w);
    if (w > v->width - timelineLeft(v) - 24) n = layoutBar(items, false, &w);
    if (width) *width = w;
    return n;
}

void KVView::brushBarRect(const KVView* v, float* out) {
    if (!hasBar(v)) {
        out[0] = out[1] = out[2] = out[3] = -1;
        return;
    }
    BrushPaletteItem items[kBrushItemCount];
    float total;
    layoutBrushBar(v, items, &total);
    const float centre = (timelineLeft(v) + v->width) / 2;
    out[0] = centre - total / 2 - 6;
    out[2] = centre + total / 2 + 6;
    out[3] = v->height - v->transportBarHeight - v->notePropertyLaneHeight - 12;
    out[1] = out[3] - 30;
}

void KVView::drawBrushBar(KVView* v, DrawList* list) {
    float r[4];
    brushBarRect(v, r);
    if (r[0] < 0 && r[2] < 0) return;
    Painter p;
    Painter::init(&p, list, &v->palette, v->measure, kSizeNormal);
    p.shadowedPanel(r[0], r[1], r[2], r[3], 15);
    BrushPaletteItem items[kBrushItemCount];
    const uint32_t n = layoutBrushBar(v, items, nullptr);
    const Palette& pal = v->palette;
    const float y0 = r[1] + 4, y1 = r[3] - 4;
    for (uint32_t i = 0; i < n; ++i) {
        const BrushPaletteItem& it = items[i];
        const float x0 = it.x0 + r[0] + 6, x1 = it.x1 + r[0] + 6;
        const bool chosen = (it.kind == kBrushItemLens && it.value == v->brushKind) ||
                            (it.kind == kBrushItemAction && it.value == v->brushAction);
        const bool readout = it.kind == kBrushItemSize || it.kind == kBrushItemStrength;
        if (chosen) {
            const float radius = (y1 - y0) / 2;
            list->rect(x0 + 1, y0, x1 - 1, y1, radius, pal[kPalOnTint]);
            list->rect(x0 + 1, y0, x1 - 1, y1, radius, pal[kPalOnOutline])->flags |= kDrawOutline;
        }
        char text[32];
        const char* label = it.label;
        if (it.kind == kBrushItemSize) {
            std::snprintf(text, sizeof text, "\xE2\x8C\x80 %ld", std::lround(v->brushSize));
            label = text;
        } else if (it.kind == kBrushItemStrength) {
            std::snprintf(text, sizeof text, "%ld %%", std::lround(v->brushStrength * 100));
            label = text;
        }
        const Colour c = chosen ? pal[kPalOnText] : readout ? pal[kPalTextSecondary] : pal[kPalText];
        list->text((x0 + x1) / 2, r[3] - 11, chosen ? 1 : 0, kDrawCentred, label, uint32_t(std::strlen(label)), c);
    }
}

bool KVView::pressBrushBar(KVView* v, const InputEvent* e) {
    if (!e || e->type != kInputPress) return false;
    float r[4];
    brushBarRect(v, r);
    if (r[0] < 0 && r[2] < 0) return false;
    if (e->x < r[0] || e->x > r[2] || e->y < r[1] || e->y > r[3]) return false;
    BrushPaletteItem items[kBrushItemCount];
    const uint32_t n = layoutBrushBar(v, items, nullptr);
    for (uint32_t i = 0; i < n; ++i)
        if (e->x >= items[i].x0 + r[0] + 6 && e->x <= items[i].x1 + r[0] + 6) {
            applyBrushItem(v, items[i].kind, items[i].value);
            break;
        }
    v->dragState = 0;
    v->redraw = 1;
    return true;
}

void KVView::drawBrush(KVView* v, DrawList* list) {
    if (!v->brushKind || !v->brushShown || !paintsHere(v)) return;
    const Palette& p = v->palette;
    uint64_t notes[kBrushMaxNotes];
    float weights[kBrushMaxNotes], xs[kBrushMaxNotes], ys[kBrushMaxNotes];
    const uint32_t n = notesUnderBrush(v, v->brushX, v->brushY, notes, weights, kBrushMaxNotes, false, xs, ys);
    for (uint32_t i = 0; i < n; ++i)
        list->rect(xs[i] - 9, ys[i] - 9, xs[i] + 9, ys[i] + 9, 9, withAlpha(p[kPalTextSecondary], 48));
    const float s = v->brushSize, x = v->brushX, y = v->brushY;
    const bool stroke = v->dragState == kDragBrushStroke;
    list->rect(x - s, y - s, x + s, y + s, s, withAlpha(p[kPalText], stroke ? 192 : 128))->flags |= kDrawOutline;
    list->rect(x - 1.5f, y - 1.5f, x + 1.5f, y + 1.5f, 1.5f, withAlpha(p[kPalText], 160));
}

bool KVView::perform(KVView* v, uint32_t action, double) {
    const bool noBrushPane = !paintsHere(v);
    switch (action) {
    case 6:
        if (!v->song) return false;
        v->song->playing = !v->song->playing;
        return true;
    case 26:
        if (noBrushPane || v->paneKind == kPaneScore) return false;
        setBrush(v, v->brushKind ? 0 : v->brushLast);
        break;
    case 27:
    case 28:
        if (!v->brushKind || noBrushPane) return false;
        scaleBrush(v, action == 27 ? 0.8f : 1.25f);
        break;
    default: return false;
    }
    v->lastCommand = action;
    ++v->lastCommandCounter;
    return true;
}

}  // namespace kv
