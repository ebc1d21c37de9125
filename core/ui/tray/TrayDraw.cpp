#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/model/Document.h"
#include "core/ui/frame/InputEvent.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"
#include "core/ui/tray/Tray.h"
#include "core/ui/widgets/Painter.h"

namespace kv {

namespace {

constexpr uint8_t kPressHandle = 1, kPressScrollBar = 2, kPressTab = 3;

bool inside(const TrayRect& r, float x, float y) { return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1; }

int32_t tabAt(const TrayLayout& l, float x) {
    for (uint32_t i = 0; i < l.tabCount && i < kMaxTrayTabs; ++i)
        if (x >= l.tabRects[i].x0 - 2 && x <= l.tabRects[i].x1 + 2) return int32_t(i);
    return -1;
}

void toggleExpansion(KVView* v) { v->trayExpanded = v->trayPressWasOpen ? 0 : kTrayExpandedAll; }

bool dismissedSelection(const KVView* v, uint32_t n) { return isSelectionTool(n) && v->traySelectionDismissed; }

void releaseTab(KVView* v, const TrayLayout& l, float x) {
    const int32_t i = tabAt(l, x);
    if (i < 0) return;
    const uint8_t tool = l.tabTools[i];
    if (tool == l.frontTool && tool) {
        toggleExpansion(v);
    } else {
        if (!l.frontTool) v->trayExpanded = 0;
        if (KVView::trayApplies(v) && KVView::trayToolAvailable(v, tool) && trayCalledFor(v, tool) &&
            !dismissedSelection(v, tool)) {
            if (v->trayFront != tool) v->trayPreviousFront = v->trayFront;
            v->trayFront = tool;
        } else {
            KVView::openTrayTool(v, tool);
        }
    }
    v->trayScroll = 0;
}

void releaseHandle(KVView* v, const TrayLayout& l) {
    if (!l.frontTool) return;
    if (!v->trayPressMoved) {
        toggleExpansion(v);
    } else {
        float collapsed, expanded;
        KVView::trayPanelHeights(v, &collapsed, &expanded);
        const bool review = l.frontTool == kToolReview;
        if (!l.atSide) {
            const float h = v->trayDragHeight;
            if (h < collapsed - 48 && !review)
                KVView::closeTray(v);
            else
                v->trayExpanded = expanded - h < h - collapsed ? kTrayExpandedAll : 0;
        } else if (v->trayDragHeight < v->trayPressHeight - 48 && !review) {
            KVView::closeTray(v);
        }
    }
    v->trayScroll = 0;
}

}  // namespace

void KVView::drawTray(KVView* v, DrawList* list, const TrayLayout* l) {
    const Palette& p = v->palette;
    const TrayRect t = l->trayRect;
    list->rect(t.x0, t.y0, t.x1, t.y1 + 16, 16, p[42]);
    list->rect(t.x0, t.y0, t.x1, t.y1 + 16, 16, p[41])->flags |= kDrawOutline;
    if (l->frontTool) kTrayToolOps[l->frontTool].draw(v, list);
    const TrayRect pr = l->panelRect;
    if (l->scrollable) {
        const TrayRect sb = l->scrollBarRect;
        list->rect(t.x1 - 14, pr.y0, t.x1, pr.y1, 0, p[42]);
        const float tx0 = sb.x0 + 4, tx1 = sb.x1 - 3;
        list->rect(tx0, sb.y0, tx1, sb.y1, 3, withAlpha(p[kPalText], 20));
        const float track = sb.y1 - sb.y0, panel = pr.y1 - pr.y0, content = l->contentHeight;
        float thumb = content > 0 ? panel * track / content : track;
        if (thumb < 28) thumb = 28;
        const float denominator = content - panel;
        const float fraction = denominator > 0 ? (pr.y0 - l->contentRect.y0) / denominator : 0;
        const float top = sb.y0 + (track - thumb) * fraction;
        list->rect(tx0, top, tx1, top + thumb, 3, withAlpha(p[kPalText], 96));
    }
    const TrayRect h = l->headerRect;
    list->rect(h.x0, h.y0, h.x1, h.y1, 16, p[42]);
    list->rect(h.x0, h.y0 + 16, h.x1, h.y1, 0, p[42]);
    list->rect(t.x0, t.y0, t.x1, t.y1 + 16, 16, p[41])->flags |= kDrawOutline;
    const float cx = (h.x0 + h.x1) / 2;
    list->rect(cx - 20, h.y0 + 5, cx + 20, h.y0 + 10, 2.5f, withAlpha(p[kPalTextSecondary], 140));
    if (l->tabCount) {
        const TrayRect tr = l->tabsRect;
        list->rect(tr.x0, tr.y0, tr.x1, tr.y1, 11, withAlpha(p[kPalText], 18));
        const Track* caret = v->document && v->currentTrack >= 0 && uint32_t(v->currentTrack) < v->document->tracks.count
                                 ? &v->document->tracks.data[v->currentTrack]
                                 : nullptr;
        for (uint32_t i = 0; i < l->tabCount && i < kMaxTrayTabs; ++i) {
            const TrayRect r = l->tabRects[i];
            const uint8_t tool = l->tabTools[i];
            const bool front = tool == l->frontTool;
            if (front) {
                list->rect(r.x0, r.y0, r.x1, r.y1, 9, p[kPalCard]);
                list->rect(r.x0, r.y0, r.x1, r.y1, 9, p[41])->flags |= kDrawOutline;
            }
            const bool dot = !front && (l->tabOtherSelection[i] ||
                                        (tool == kToolInstrument && caret && caret->kind == kTrackKeys));
            if (dot) {
                const float dx1 = r.x1 - 5, dy0 = r.y0 + 4;
                list->rect(dx1 - 9, dy0 - 2, dx1 + 2, dy0 + 9, 5.5f, withAlpha(p[kPalText], 18));
                list->rect(dx1 - 7, dy0, dx1, dy0 + 7, 3.5f, p[kPalAccent]);
            }
            const uint8_t icon = trayToolIcon(v, tool);
            const Colour iconColour = front ? p[kPalAccent] : p[kPalTextSecondary];
            const float cy = (r.y0 + r.y1) / 2;
            const uint8_t form = l->tabForms[i];
            if (form) {
                list->toolIcon(icon, r.x0 + 18, cy, iconColour);
                char label[96];
                const uint32_t n = trayTabLabel(v, tool, form, label, sizeof label);
                list->text(r.x0 + 33, cy + 4.5f, form == 2 ? 0 : 1, 0, label, n,
                           front ? p[kPalText] : p[kPalTextSecondary]);
            } else {
                list->toolIcon(icon, (r.x0 + r.x1) / 2, cy, iconColour);
            }
        }
    }
    if (l->hasWriteChip) {
        const TrayRect r = l->writeChipRect;
        if (l->writeChipLit) {
            list->rect(r.x0, r.y0, r.x1, r.y1, 10, withAlpha(p[kPalAccent], 56));
            list->rect(r.x0, r.y0, r.x1, r.y1, 10, withAlpha(p[kPalAccent], 140))->flags |= kDrawOutline;
        } else {
            list->rect(r.x0, r.y0, r.x1, r.y1, 10, withAlpha(p[kPalText], 18));
        }
        list->text((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2 + 4.5f, 1, kDrawCentred, l->writeChipText,
                   uint32_t(strnlen(l->writeChipText, sizeof l->writeChipText)),
                   l->writeChipLit ? p[kPalAccent] : p[kPalText]);
    }
    if (l->hasPlayButton) {
        const TrayRect r = l->playRect;
        const float pcx = (r.x0 + r.x1) / 2, pcy = (r.y0 + r.y1) / 2;
        list->rect(r.x0, r.y0, r.x1, r.y1, (r.x1 - r.x0) / 2, p[kPalAccent]);
        if (v->song && v->song->playing) {
            list->rect(pcx - 5.5f, pcy - 5.5f, pcx + 5.5f, pcy + 5.5f, 1.5f, p[53]);
        } else {
            for (float s = 0; s <= 12; s += 0.5f) {
                const float reach = (1 - s / 12) * 7;
                list->line(pcx - 4.5f + s, pcy - reach, pcx - 4.5f + s, pcy + reach, 0.8f, p[53]);
            }
        }
    }
    const TrayRect m = l->moreRect;
    list->rect(m.x0, m.y0, m.x1, m.y1, 10, withAlpha(p[kPalText], 18));
    const float mx = (m.x0 + m.x1) / 2, my = (m.y0 + m.y1) / 2;
    for (float dx : {-6.0f, 0.0f, 6.0f})
        list->rect(mx + dx - 1.9f, my - 1.9f, mx + dx + 1.9f, my + 1.9f, 1.9f, p[kPalText]);
    if (l->frontTool) list->line(h.x0, h.y1, h.x1, h.y1, 1, p[kPalSeparator]);
}

bool KVView::trayInput(KVView* v, const InputEvent* e) {
    if (!e || !trayApplies(v)) return false;
    TrayLayout l;
    const bool hasTray = layoutTray(v, &l, 0, 0);
    const bool key = e->type == kInputKeyDown || e->type == kInputKeyUp;
    if (v->trayPress && !key) {
        const float dy = e->y - v->trayPressY;
        switch (e->type) {
        case kInputDrag:
            if (v->trayPress == kPressTab && std::fabs(dy) > 6) v->trayPress = kPressHandle;
            if (v->trayPress == kPressHandle) {
                if (std::fabs(dy) > 6) v->trayPressMoved = 1;
                v->trayDragHeight = v->trayPressHeight - dy;
            } else if (v->trayPress == kPressScrollBar) {
                const float panel = l.panelRect.y1 - l.panelRect.y0;
                const float ratio = panel > 0 ? l.contentHeight / panel : 1;
                float s = v->trayPressScroll + dy * ratio;
                const float most = l.contentHeight - panel;
                if (s > most) s = most;
                if (s < 0) s = 0;
                v->trayScroll = s;
            }
            v->redraw = 1;
            return true;
        case kInputRelease:
            if (hasTray) {
                if (v->trayPress == kPressTab)
                    releaseTab(v, l, e->x);
                else if (v->trayPress == kPressHandle)
                    releaseHandle(v, l);
            }
            endTrayPress(v);
            v->redraw = 1;
            return true;
        case kInputLongPress:
            if ((v->trayPress == kPressTab || v->trayPress == kPressHandle) && !v->trayPressMoved) {
                const int32_t i = v->trayPress == kPressTab && hasTray ? tabAt(l, v->trayPressX) : -1;
                endTrayPress(v);
                trayMenu(v, e->x, e->y, i >= 0 ? l.tabTools[i] : 0, 0);
            }
            return true;
        default:
            return true;
        }
    }
    if (!hasTray) return false;
    const bool inTray = inside(l.trayRect, e->x, e->y);
    if (e->type == kInputScroll) {
        if (!inTray) return false;
        if (l.scrollable) {
            const float most = l.contentHeight - (l.panelRect.y1 - l.panelRect.y0);
            float s = v->trayScroll - e->dy;
            if (s > most) s = most;
            if (s < 0) s = 0;
            v->trayScroll = s;
            v->redraw = 1;
        }
        return true;
    }
    const bool press = e->type == kInputPress || e->type == kInputSecondaryPress || e->type == kInputLongPress;
    if (!press) {
        if (inTray && e->type != kInputHover && e->type != kInputDrag && e->type != kInputRelease && l.frontTool &&
            e->y >= l.panelRect.y0)
            return kTrayToolOps[l.frontTool].input(v, e);
        return false;
    }
    if (!inTray) {
        if (e->type == kInputPress && l.frontTool == kToolTranspose) {
            v->transposeCardOpen = 0;
            v->redraw = 1;
            return true;
        }
        return false;
    }
    v->redraw = 1;
    const bool inHeader = e->y < l.headerRect.y1;
    const bool onScrollBar = l.scrollable && inside(l.scrollBarRect, e->x, e->y);
    if (!inHeader && !onScrollBar) return l.frontTool ? kTrayToolOps[l.frontTool].input(v, e) : true;
    if (inHeader && e->type == kInputSecondaryPress) {
        const int32_t i = tabAt(l, e->x);
        trayMenu(v, e->x, e->y, i >= 0 ? l.tabTools[i] : 0, 0);
        return true;
    }
    if (inHeader && e->type == kInputPress) {
        if (e->x >= l.moreRect.x0 - 4) {
            trayMenu(v, l.moreRect.x0, l.moreRect.y1, 0, l.frontTool);
            return true;
        }
        if (l.hasPlayButton && e->x >= l.playRect.x0 - 4) {
            if (v->song) v->song->playing = !v->song->playing;
            return true;
        }
        if (l.hasWriteChip && e->x >= l.writeChipRect.x0 - 4) return true;
        if (l.hasChartChip && inside(l.chartChipRect, e->x, e->y)) return true;
    }
    if (e->type != kInputPress && e->type != kInputLongPress) return true;
    v->trayPress = onScrollBar ? kPressScrollBar : tabAt(l, e->x) >= 0 ? kPressTab : kPressHandle;
    v->trayPressMoved = 0;
    v->trayPressX = e->x;
    v->trayPressY = e->y;
    v->trayPressScroll = v->trayScroll;
    v->trayPressHeight = v->trayDragHeight = l.trayRect.y1 - l.trayRect.y0;
    v->trayPressWasOpen = isTrayToolOpen(v, l.frontTool);
    return true;
}

}  // namespace kv
