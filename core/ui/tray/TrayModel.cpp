#include <cmath>
#include <cstring>

#include "core/app/Preferences.h"
#include "core/model/Document.h"
#include "core/net/Permissions.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"
#include "core/ui/layout/PaneKinds.h"
#include "core/ui/timeline/TimelineLayers.h"
#include "core/ui/tray/Tray.h"

namespace kv {

namespace {

constexpr uint8_t kFrontOrder[] = {1, 2, 3, 4, 5, 6, 7, 8, 15, 16, 9, 10, 11, 12, 13, 14};
constexpr uint32_t kSelectionMask = 0x7E00;  // tools 9 to 14
constexpr uint8_t kPressHandle = 1;

float maxf(float a, float b) { return a > b ? a : b; }
float minf(float a, float b) { return a < b ? a : b; }

const Track* caretTrack(const KVView* v) {
    const Document* d = v->document;
    if (!d || v->currentTrack < 0 || uint32_t(v->currentTrack) >= d->tracks.count) return nullptr;
    return &d->tracks.data[v->currentTrack];
}

bool caretOnDrums(const KVView* v) {
    const Track* t = caretTrack(v);
    return t && t->kind == kTrackDrums;
}

bool isEditor(const KVView* v) { return v->paneKind == kPaneTracks; }
bool isTimeline(const KVView* v) { return KVView::showsTimeline(v); }
bool isScore(const KVView* v) { return v->paneKind == kPaneScore; }

bool anyViewShowsAssistant(const KVView* v) {
    if (v->paneKind == kPaneAssistant) return true;
    if (!v->song) return false;
    for (uint32_t i = 0; i < v->song->viewCount; ++i)
        if (v->song->views[i]->paneKind == kPaneAssistant) return true;
    return false;
}

// The room above the transport bar and the note-property lane.
float roomAbove(const KVView* v) { return v->height - v->transportBarHeight - v->notePropertyLaneHeight; }

// The side test of a view that is not compact, with the memory of the last answer.
bool sideTest(const KVView* v, bool wasAtSide) {
    const float w = v->width - v->rightInset;
    const float h = roomAbove(v);
    if (w < 640) return false;
    const uint8_t position = preferences()->trayPosition;
    if (position == 1) return false;
    if (position == 2) return true;
    if (w >= 900 && w >= 1.25f * h) return true;
    return h - 360 < maxf(0.4f * h, 220) + (wasAtSide ? 24 : 0);
}

bool keptTool(const KVView* v, uint32_t n) {
    const uint8_t f = trayToolFlags(n);
    if (n == kToolNote && isScore(v) && v->scoreNoteInput) return true;
    if (!(f & kToolKeepable)) return false;
    const uint32_t bit = 1u << n;
    return (v->trayKept & bit) || ((f & kToolFromStart) && !(v->trayRemoved & bit));
}

bool dismissedSelection(const KVView* v, uint32_t n) { return isSelectionTool(n) && v->traySelectionDismissed; }

bool handleDragOn(const KVView* v, uint8_t front) {
    return v->trayPress == kPressHandle && v->trayPressMoved && front && front == v->trayFrontSeen;
}

void markRedraw(KVView* v) { v->redraw = 1; }

}  // namespace

bool trayToolKept(const KVView* v, uint32_t tool) { return keptTool(v, tool); }

bool KVView::isCompactLandscape(const KVView* v) {
    return isCompact(v) && v->width > v->height && v->width >= 560;
}

bool KVView::usesTouchTray(const KVView* v) {
    if (isCompact(v) || v->isDisplay) return false;
    if (v->touchMode == 2 || v->touchTraySwitch == 1) return true;
    return v->touchTraySwitch != 2 && v->touchMode == 1 && v->lastPointerTouch;
}

bool KVView::trayApplies(const KVView* v) { return isCompact(v) || (!v->isDisplay && usesTouchTray(v)); }

bool KVView::trayToolAvailable(const KVView* v, uint32_t n) {
    if (v->isDisplay || !isTrayTool(n)) return false;
    const uint8_t kind = v->paneKind;
    switch (n) {
    case kToolTranspose: return isTimeline(v) || isScore(v);
    case kToolReview: return isTimeline(v);
    case kToolTuner: return true;
    case kToolKeypad: return isEditor(v) || (isScore(v) && caretOnDrums(v));
    case kToolNoteInput: return isScore(v) && !caretOnDrums(v);
    case kToolChords: return kind == kPaneChart;
    case kToolInstrument: return isEditor(v) || isScore(v) || kind == kPaneChart || kind == kPaneStage;
    case kToolBrush: return isEditor(v);
    case kToolNote: return isTimeline(v) || isScore(v);
    case kToolAsk:
        return isCompact(v) && !v->comparing && kind != kPaneAssistant && v->askAvailable &&
               (isEditor(v) || isScore(v) || kind == kPaneChart);
    case kToolShortcuts: return isCompact(v) && (isEditor(v) || isScore(v));
    default: return isTimeline(v);  // the note cards and Smart
    }
}

uint8_t KVView::touchTraySwitchState(const KVView* v) {
    if (isCompact(v) || v->isDisplay) return 0;
    const bool offered = trayToolAvailable(v, kToolKeypad) || trayToolAvailable(v, kToolNoteInput) ||
                         isTimeline(v) || isScore(v) || v->paneKind == kPaneChart;
    if (!offered) return 0;
    return usesTouchTray(v) ? 2 : 1;
}

uint8_t KVView::toggleTouchTray(KVView* v) {
    if (!touchTraySwitchState(v)) return 0;
    v->touchTraySwitch = usesTouchTray(v) ? 2 : 1;
    markRedraw(v);
    return v->touchTraySwitch;
}

bool KVView::trayDockedAtSide(const KVView* v) {
    if (isCompact(v)) return isCompactLandscape(v);
    if (!trayApplies(v)) return false;
    return sideTest(v, v->trayWasAtSide != 0);
}

float KVView::trayWidth(const KVView* v) {
    const bool compact = isCompact(v);
    if (trayDockedAtSide(v) && v->rightInset <= 0) {
        if (!compact) return 360;
        return minf(maxf(0.45f * v->width, 300), 340);
    }
    const float w = maxf(minf(v->width, 240), v->width - v->rightInset);
    if (!compact && usesTouchTray(v) && w >= 700) return minf(w, maxf(0.5f * w, 440));
    return w;
}

namespace {

// The room a bottom tray has (a) and the song kept in sight above it (k).
void bottomRoom(const KVView* v, float* a, float* k) {
    *a = roomAbove(v);
    *k = minf(0.25f * v->height, 56);
    if (*a - *k - 50 < 72) *a = minf(v->height, *k + 122);
}

}  // namespace

void KVView::trayPanelHeights(const KVView* v, float* collapsed, float* expanded) {
    float cc, ec;
    if (!isCompact(v) && usesTouchTray(v)) {
        cc = 360;
        ec = 560;
    } else {
        cc = v->height < 600 ? 300 : 320;
        ec = maxf(cc + 120, 0.7f * v->height);
    }
    float a, k;
    bottomRoom(v, &a, &k);
    const float e = minf(maxf(1, a - k - 50) + 50, ec);
    if (expanded) *expanded = e;
    if (collapsed) *collapsed = minf(e, cc);
}

float KVView::keypadKeyHeight(const KVView* v, uint32_t rows, float y, bool* fits) {
    const float scale = v->pixelScale > 0 ? v->pixelScale : 1;
    const float c = roomAbove(v) - 50;
    float h;
    if (rows > 0) {
        const float whole = std::floor((c - y) / float(rows) * scale + 0.001f) / scale;
        h = whole > 44 ? 44 : maxf(36 / scale, whole);
    } else {
        h = maxf(36 / scale, 44);
    }
    if (fits) *fits = c + 0.01f >= y + float(rows) * h;
    return h;
}

uint32_t KVView::trayTools(KVView* v, uint8_t* tools, uint32_t* calledMask) {
    uint32_t count = 0, mask = 0;
    if (trayApplies(v))
        for (uint32_t n = 1; n <= kTrayToolCount; ++n) {
            if (!trayToolAvailable(v, n)) continue;
            const bool c = trayCalledFor(v, n);
            if (c && !dismissedSelection(v, n)) mask |= 1u << n;
            if (c || (keptTool(v, n) && trayOffered(v, n))) {
                if (tools) tools[count] = uint8_t(n);
                ++count;
            }
        }
    if (calledMask) *calledMask = mask;
    return count;
}

uint8_t KVView::pickFrontTool(const KVView* v, uint32_t mask) {
    if (!mask) return 0;
    if (isTrayTool(v->trayFront) && (mask & (1u << v->trayFront))) return v->trayFront;
    if (isTrayTool(v->trayPreviousFront) && (mask & (1u << v->trayPreviousFront))) return v->trayPreviousFront;
    for (uint8_t n : kFrontOrder)
        if (mask & (1u << n)) return n;
    return 0;
}

uint8_t KVView::trayFrontToolNow(KVView* v) {
    uint32_t mask;
    trayTools(v, nullptr, &mask);
    return pickFrontTool(v, mask);
}

bool KVView::isTrayToolCalledFor(KVView* v, uint32_t n) {
    return trayApplies(v) && trayToolAvailable(v, n) && trayCalledFor(v, n) && !dismissedSelection(v, n);
}

bool KVView::isTrayToolShown(KVView* v, uint32_t n) {
    if (!trayApplies(v) || v->trayQuery || !trayToolAvailable(v, n)) return true;
    return trayFrontToolNow(v) == n;
}

bool KVView::isTrayToolOpen(const KVView* v, uint32_t n) {
    if (handleDragOn(v, uint8_t(n))) return v->trayPressWasOpen || v->trayDragHeight > v->trayPressHeight;
    return v->trayExpanded != 0;
}

bool KVView::layoutTray(KVView* v, TrayLayout* out, uint32_t requested, float requestedHeight) {
    std::memset(out, 0, sizeof *out);
    if (!trayApplies(v) || v->sheetSliding) return false;
    uint8_t tools[kTrayToolCount];
    uint32_t mask;
    const uint32_t count = trayTools(v, tools, &mask);
    if (!count) return false;
    uint8_t f = pickFrontTool(v, mask);
    float content = 0;
    if (f && f == requested) {
        content = requestedHeight;
    } else if (f) {
        TrayRect r = {};
        const uint8_t query = v->trayQuery, measuring = v->trayMeasuring;
        v->trayQuery = v->trayMeasuring = 1;
        const bool ok = kTrayToolOps[f].measure(v, &r);
        v->trayQuery = query;
        v->trayMeasuring = measuring;
        if (!ok || r.y1 - r.y0 < 0)
            f = 0;
        else
            content = r.y1 - r.y0;
    }
    const bool compact = isCompact(v);
    const bool docked = trayDockedAtSide(v);
    const bool hide = v->trayCompanion && compact && !v->isDisplay && !docked;
    if (hide && !f) return false;
    const bool writeChip = (compact || usesTouchTray(v)) && !v->isDisplay &&
                           (isScore(v) || trayToolAvailable(v, kToolKeypad)) && (f || compact);
    const bool dragging = handleDragOn(v, f);
    out->expanded = dragging ? (v->trayPressWasOpen || v->trayDragHeight > v->trayPressHeight) : v->trayExpanded != 0;

    float x0, x1, panelTop, panelBottom;
    if (docked && v->rightInset <= 0) {
        x1 = v->width - v->rightInset;
        x0 = maxf(0, x1 - trayWidth(v));
        float bottom = roomAbove(v);
        if (bottom - 50 < 72) bottom = minf(v->height, 122);
        const float p = maxf(1, bottom - 50);
        panelTop = bottom - p;
        panelBottom = bottom;
        out->atSide = 1;
    } else {
        float a, k;
        bottomRoom(v, &a, &k);
        const float pMax = maxf(1, a - k - 50);
        float p = 0;
        if (f) {
            float collapsed, expanded;
            trayPanelHeights(v, &collapsed, &expanded);
            float wanted = out->expanded ? expanded : collapsed;
            if (dragging) wanted = minf(expanded, maxf(58, v->trayDragHeight));
            p = maxf(0, minf(pMax, wanted - 50));
        }
        float w = maxf(minf(v->width, 240), v->width - v->rightInset);
        x0 = 0;
        if (f && !compact && usesTouchTray(v) && w >= 700) {
            const float w2 = minf(w, maxf(0.5f * w, 440));
            x0 = std::floor((w - w2) / 2);
            w = w2;
        }
        x1 = x0 + w;
        panelTop = a - p;
        panelBottom = a;
    }
    const float panelHeight = panelBottom - panelTop;
    out->trayRect = {x0, panelTop - kTrayHeaderHeight, x1, panelBottom};
    out->headerRect = {x0, panelTop - kTrayHeaderHeight, x1, panelTop};
    out->panelRect = {x0, panelTop, x1, panelBottom};
    out->scrollable = f && content > panelHeight + 0.5f;
    const float s = v->trayScroll < 0 ? 0 : minf(v->trayScroll, maxf(0, content - panelHeight));
    out->contentRect = {x0 + 6, panelTop - s, x1 - 6 - (out->scrollable ? 14.0f : 0.0f), panelTop - s + content};
    out->scrollBarRect = {x1 - 14, panelTop + 4, x1 - 2, panelBottom - 4};
    out->contentHeight = content;
    out->frontOwnsControls = (trayToolFlags(f) & kToolOwnsControls) ? 1 : 0;
    out->tabCount = uint8_t(count);
    std::memcpy(out->tabTools, tools, count);
    layoutTrayHeader(v, out, count, f, writeChip, f && hide);
    out->frontTool = f;
    return true;
}

bool KVView::trayLayout(KVView* v, TrayLayout* out) { return layoutTray(v, out, 0, 0); }

TrayRect KVView::trayToolRect(KVView* v, uint32_t tool, float height, TrayRect* out) {
    TrayRect r = {6, 0, trayWidth(v) - 6, height};
    if (!v->trayMeasuring && !v->trayQuery) {
        TrayLayout l;
        if (layoutTray(v, &l, tool, height) && l.frontTool == tool) r = l.contentRect;
    }
    if (out) *out = r;
    return r;
}

float KVView::trayTop(KVView* v) {
    TrayLayout l;
    if (!layoutTray(v, &l, 0, 0) || l.atSide) return v->height;
    return minf(l.headerRect.y0, v->height);
}

bool KVView::trayHasWriteChip(KVView* v) {
    TrayLayout l;
    return layoutTray(v, &l, 0, 0) && l.hasWriteChip;
}

uint8_t KVView::trayChipTool(KVView* v, bool* other) {
    uint8_t tools[kTrayToolCount];
    const uint32_t count = trayTools(v, tools, nullptr);
    if (other) *other = false;
    if (!count) return 0;
    auto hasTab = [&](uint8_t n) {
        for (uint32_t i = 0; i < count; ++i)
            if (tools[i] == n) return n != 0;
        return false;
    };
    uint8_t t = 0;
    if (hasTab(v->trayFront))
        t = v->trayFront;
    else if (hasTab(v->trayPreviousFront))
        t = v->trayPreviousFront;
    else {
        for (uint32_t i = 0; i < count && !t; ++i)
            if (!isSelectionTool(tools[i])) t = tools[i];
        if (!t) t = tools[0];
    }
    if (other)
        for (uint32_t i = 0; i < count; ++i)
            if (isSelectionTool(tools[i]) && tools[i] != t) *other = true;
    return t;
}

void KVView::openTrayTool(KVView* v, uint32_t n) {
    if (!trayApplies(v) || !isTrayTool(n) || !trayToolAvailable(v, n) || !trayOffered(v, n)) return;
    trayOpenTool(v, n);
    v->traySelectionDismissed = 0;
    if (n != v->trayFront) v->trayPreviousFront = v->trayFront;
    v->trayFront = uint8_t(n);
    if (n == kToolKeypad) revealCaret(v);
    markRedraw(v);
}

void KVView::endTrayPress(KVView* v) {
    v->trayPress = 0;
    v->trayPressMoved = 0;
}

void KVView::closeTray(KVView* v) {
    if (trayToolAvailable(v, kToolTranspose) && trayCalledFor(v, kToolTranspose)) trayCloseTool(v, kToolTranspose);
    // Review stays until its recording is kept or thrown away.
    for (uint32_t n = kToolTuner; n <= kTrayToolCount; ++n)
        if (trayToolAvailable(v, n) && trayCalledFor(v, n)) trayCloseTool(v, n);
    v->traySelectionDismissed = 1;
    endTrayPress(v);
    markRedraw(v);
}

uint32_t KVView::setTrayOpen(KVView* v, uint32_t, bool open) {
    v->trayExpanded = open ? kTrayExpandedAll : 0;
    markRedraw(v);
    return 0;
}

void KVView::autoOpenKeypad(KVView* v) {
    const bool owns = !v->song || !v->song->transportOwner || v->song->transportOwner == v;
    if (!owns || isCompact(v) || v->isDisplay || !usesTouchTray(v) || isScore(v) ||
        !trayToolAvailable(v, kToolKeypad))
        return;
    const Track* t = caretTrack(v);
    const bool want = t && (t->kind == kTrackStrings || t->kind == kTrackKeys || t->kind == kTrackDrums) &&
                      mayDo(v, kAreaNotes) && !anyViewShowsAssistant(v);
    if (v->keypadOpen) {
        if (v->keypadAutoOpened && !want) {
            v->keypadOpen = v->keypadAutoOpened = 0;
            markRedraw(v);
        }
        return;
    }
    const uint32_t bit = 1u << kToolKeypad;
    const bool tabKept = !(v->trayRemoved & bit) || (v->trayKept & bit);
    if (want && !v->keypadClosedByUser && !v->touchHeld && tabKept && !isTrayToolCalledFor(v, kToolInstrument)) {
        v->keypadAutoOpened = v->keypadOpen = 1;
        if (v->trayFront != kToolKeypad) v->trayPreviousFront = v->trayFront;
        v->trayFront = kToolKeypad;
        revealCaret(v);
        markRedraw(v);
    }
}

void KVView::yieldKeypadToInput(KVView* v) {
    const uint32_t bit = 1u << kToolKeypad;
    if (!v->keypadYielding && v->keypadYielded) {
        v->keypadYielded = 0;
        if (!v->keypadOpen && (!(v->trayRemoved & bit) || (v->trayKept & bit)) &&
            trayToolAvailable(v, kToolKeypad))
            v->keypadOpen = 1;
        markRedraw(v);
    } else if (v->keypadYielding && v->keypadOpen && trayToolAvailable(v, kToolKeypad)) {
        v->keypadOpen = 0;
        v->keypadYielded = 1;
        markRedraw(v);
    }
}

void KVView::revealSelectionAboveTray(KVView* v) {
    const SongUiState* song = v->song;
    if (v->paneKind != kPaneTracks || v->isDisplay || !song || !song->selectedEntityCount) return;
    TrayLayout l;
    if (!layoutTray(v, &l, 0, 0)) return;
    const uint32_t s = song->selectionRevision + 1;
    if (l.atSide) {
        v->trayRevealSeen = s;
        return;
    }
    const float c = minf(l.headerRect.y0, v->height);
    if (s == v->trayRevealSeen && !(c < v->trayRevealTop - 0.5f)) return;
    v->trayRevealSeen = s;
    v->trayRevealTop = c;
    float top = 0, bottom = 0;
    bool any = false;
    for (uint32_t i = 0; i < song->selectedEntityCount; ++i) {
        float y;
        if (!noteRowCentre(v, song->selectedEntities[i], &y)) continue;
        const float t = y - v->scrollY - kNoteRowHeight / 2, b = y - v->scrollY + kNoteRowHeight / 2;
        top = any ? minf(top, t) : t;
        bottom = any ? maxf(bottom, b) : b;
        any = true;
    }
    if (!any || bottom <= c - 8) return;
    const float e = bottom - (c - 8);
    const float m = tracksTop(v) + 60 * float(v->recordingRows) + 4;
    const float grow = top - e < m ? top - m : e;
    if (grow <= 0) return;
    v->scrollY += grow;
    if (v->scrollY < 0) v->scrollY = 0;
    markRedraw(v);
}

void KVView::updateTray(KVView* v) {
    // 1. Docking memory.
    bool dockingChanged = false;
    if (isCompact(v)) {
        if (v->trayWasAtSide) markRedraw(v);
        v->trayWasAtSide = 0;
    } else if (!trayApplies(v)) {
        v->trayCalledMask = 0;
        v->trayFrontSeen = 0;
        v->trayPress = 0;
        v->traySideWidth = v->trayBottomHeight = 0;
        return;
    } else {
        const uint8_t side = sideTest(v, v->trayWasAtSide != 0) ? 1 : 0;
        if (side != v->trayWasAtSide) {
            dockingChanged = true;
            markRedraw(v);
        }
        v->trayWasAtSide = side;
    }
    // 2, 3. The keypad's automatic rules and the transport.
    autoOpenKeypad(v);
    yieldKeypadToInput(v);
    if (v->song && v->song->transportOwner && v->song->transportOwner != v && v->keypadOpen) {
        if (!v->keypadAutoOpened) v->keypadReopenPending = 1;
        v->keypadOpen = 0;
        markRedraw(v);
    } else if (v->song && v->song->transportOwner == v && v->keypadReopenPending) {
        v->keypadReopenPending = 0;
        if (v->keypadYielding && trayToolAvailable(v, kToolKeypad))
            v->keypadYielded = 1;
        else
            v->keypadOpen = 1;
        markRedraw(v);
    }
    // 4. Tabs and mask; a tool newly called for ends the dismissal of the selection tools.
    uint32_t mask;
    trayTools(v, nullptr, &mask);
    if (v->traySelectionDismissed && (mask & ~kSelectionMask & ~v->trayCalledMask)) {
        v->traySelectionDismissed = 0;
        trayTools(v, nullptr, &mask);
    }
    // 5. Front tool.
    const uint32_t s = (v->song ? v->song->selectionRevision : 0) + 1;
    const bool selectionChanged = s != v->traySelectionSeen;
    v->traySelectionSeen = s;
    const uint8_t old = v->trayFront;
    const bool oldCalled = isTrayTool(old) && (mask & (1u << old));
    if (!oldCalled) {
        const uint8_t p = pickFrontTool(v, mask);
        if (p) v->trayFront = p;
    } else if (!selectionChanged) {
        for (uint32_t i = 0; i < 10; ++i) {
            const uint8_t n = kFrontOrder[i];
            if ((mask & (1u << n)) && !(v->trayCalledMask & (1u << n))) {
                if (n != old) {
                    v->trayPreviousFront = old;
                    v->trayFront = n;
                }
                break;
            }
        }
    }
    v->trayCalledMask = mask;
    // 6. Chords coming to the front on a touched tablet collapses the tray.
    const uint8_t now = pickFrontTool(v, mask);
    if (now == kToolChords && v->trayFrontSeen != kToolChords && !isCompact(v) && usesTouchTray(v))
        v->trayExpanded = 0;
    // 7. What the tray takes from the pane.
    TrayLayout l;
    const float oldSide = v->traySideWidth, oldBottom = v->trayBottomHeight;
    if (layoutTray(v, &l, 0, 0)) {
        if (l.atSide) {
            v->traySideWidth = maxf(0, v->width - v->rightInset - l.trayRect.x0);
            v->trayBottomHeight = 0;
        } else {
            v->trayBottomHeight = maxf(0, v->height - l.trayRect.y0);
            v->traySideWidth = 0;
        }
    } else {
        v->traySideWidth = v->trayBottomHeight = 0;
    }
    if (dockingChanged && v->keypadOpen) revealCaret(v);
    // 8. A new front tool starts at the top of its content, with no gesture running.
    if (now != v->trayFrontSeen) {
        v->trayScroll = 0;
        v->trayFrontSeen = now;
        endTrayPress(v);
        if (now == kToolKeypad) revealCaret(v);
        else if (!now && v->scrollY < 0) v->scrollY = 0;
        markRedraw(v);
    } else if (oldSide != v->traySideWidth || oldBottom != v->trayBottomHeight) {
        markRedraw(v);
    }
    // 9. The keypad follows the caret: a caret that moved under the tray comes up.
    const Track* caret = caretTrack(v);
    const uint32_t key = uint32_t(v->currentTrack) * 256 + v->caretString + 1;
    if (key != v->trayCaretKeySeen) {
        const bool seenBefore = v->trayCaretKeySeen != 0;
        v->trayCaretKeySeen = key;
        float y;
        if (now == kToolKeypad && seenBefore && !v->trayPress && !isScore(v) && caret && caretRowCentre(v, &y)) {
            const float limit = l.atSide || !l.tabCount ? v->height : l.headerRect.y0;
            if (y - v->scrollY > limit - 20) revealCaret(v);
        }
    }
    // 10. Keep the selection in sight above a bottom tray.
    if (now && !v->trayPress) revealSelectionAboveTray(v);
    // 11. The companion's transport bar shows the chip.
    if (v->trayCompanion) {
        bool other = false;
        const uint8_t chip = trayChipTool(v, &other);
        const uint8_t front = now ? 1 : 0;
        if (chip != v->trayChipSent || uint8_t(other) != v->trayChipSentOther || front != v->trayChipSentFront) {
            v->trayChipSent = chip;
            v->trayChipSentOther = other;
            v->trayChipSentFront = front;
            v->trayCompanion->redraw = 1;
        }
    }
}

}  // namespace kv
