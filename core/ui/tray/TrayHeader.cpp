#include <cstdio>
#include <cstring>

#include "core/model/Document.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/tray/Tray.h"
#include "core/ui/widgets/Painter.h"

namespace kv {

namespace {

constexpr float kButton = 36;
constexpr float kGap = 6;
constexpr float kTabHeight = 32;
constexpr float kTabGap = 2;
constexpr float kChartChipWidth = 64;

float labelWidth(const KVView* v, uint32_t form, const char* text) {
    return measureText(&v->measure, form == 2 ? 0 : 1, text, uint32_t(std::strlen(text)), kFallbackPointsPerByte);
}

}  // namespace

// The header, right to left: the ⋯ button, the play button, the write chip,
// the chart chip; the tabs fill what is left, in the fullest label form that fits.
void layoutTrayHeader(KVView* v, TrayLayout* l, uint32_t tabCount, uint8_t front, bool showWriteChip,
                      bool showPlayButton) {
    const TrayRect h = l->headerRect;
    const float top = h.y0 + 10;
    l->moreRect = {h.x1 - 8 - kButton, top, h.x1 - 8, top + kButton};
    float right = l->moreRect.x0 - kGap;
    if (showPlayButton) {
        l->hasPlayButton = 1;
        l->playRect = {right - kButton, top, right, top + kButton};
        right = l->playRect.x0 - kGap;
    }
    if (showWriteChip) {
        const int64_t bar = v->document ? v->document->meters.barLength(0) : 3840;
        const long long n = bar > 0 && v->caretTick >= 0 ? v->caretTick / bar + 1 : 1;
        std::snprintf(l->writeChipText, sizeof l->writeChipText, "Bar %lld", n);
        float w = labelWidth(v, 1, l->writeChipText) + 24;
        if (w < 52) w = 52;
        l->hasWriteChip = 1;
        l->writeChipRect = {right - w, top + 2, right, top + kButton - 2};
        right = l->writeChipRect.x0 - kGap;
    }
    const float left = h.x0 + 8;
    if (front == kToolChords && right - left - kChartChipWidth >= 64) {
        l->hasChartChip = 1;
        l->chartChipRect = {right - kChartChipWidth, top + 2, right, top + kButton - 2};
        right = l->chartChipRect.x0 - kGap;
    }
    l->tabsRect = {left, top + 2, right > left ? right : left, top + 2 + kTabHeight};
    const uint32_t n = tabCount < kMaxTrayTabs ? tabCount : kMaxTrayTabs;
    for (uint32_t i = 0; i < n; ++i)
        l->tabOtherSelection[i] = isSelectionTool(l->tabTools[i]) && l->tabTools[i] != front;
    if (!n) return;
    const float room = l->tabsRect.x1 - l->tabsRect.x0;
    float widths[kMaxTrayTabs];
    // Label forms from the fullest to the shortest; icons alone last.
    const uint8_t forms[] = {1, 3, 2};
    uint8_t chosen = 0;
    for (uint8_t form : forms) {
        float total = 0;
        for (uint32_t i = 0; i < n; ++i) {
            char label[96];
            KVView::trayTabLabel(v, l->tabTools[i], form, label, sizeof label);
            widths[i] = labelWidth(v, form, label) + 43;
            total += widths[i] + (i ? kTabGap : 0);
        }
        if (total <= room) {
            chosen = form;
            break;
        }
    }
    if (!chosen) {
        float w = 44;
        if (n * 44 + (n - 1) * kTabGap > room) w = (room - (n - 1) * kTabGap) / float(n);
        if (w < 40) w = 40;
        if (w > 44) w = 44;
        for (uint32_t i = 0; i < n; ++i) widths[i] = w;
    }
    float x = l->tabsRect.x0;
    for (uint32_t i = 0; i < n; ++i) {
        l->tabForms[i] = chosen;
        l->tabRects[i] = {x, l->tabsRect.y0, x + widths[i], l->tabsRect.y1};
        x += widths[i] + kTabGap;
    }
}

}  // namespace kv
