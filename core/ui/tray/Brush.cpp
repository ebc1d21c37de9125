#include "core/ui/tray/Brush.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/edit/Editor.h"
#include "core/model/Document.h"
#include "core/net/Permissions.h"
#include "core/ui/frame/InputEvent.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"
#include "core/l10n/LocalText.h"
#include "core/ui/inspect/NoteProperty.h"
#include "core/ui/layout/PaneKinds.h"
#include "core/ui/timeline/TimelineLayers.h"
#include "core/ui/tray/Tray.h"
#include "core/ui/widgets/MenuItems.h"
#include "core/ui/widgets/Painter.h"

namespace kv {

namespace {

constexpr float kMinSize = 8, kMaxSize = 160;

float clampf(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

bool paintsHere(const KVView* v) {
    return v->paneKind != kPaneArrangement && v->paneKind != kPaneMixer && v->paneKind != kPaneSound;
}

}  // namespace

const char* brushLensLabel(uint32_t kind, bool full) {
    if (full) return brushLensName(kind);
    switch (kind) {
    case 1: return tr<"Vel", "the brush palette: a lens, short">();
    case 2: return tr<"Time", "the brush palette: a lens, short">();
    case 3: return tr<"Len", "the brush palette: a lens, short">();
    case 4: return tr<"Tune", "the brush palette: a lens, short">();
    default: return "";
    }
}

const char* brushActionLabel(uint32_t action, bool full) {
    if (!full) return action == 0 ? "+" : action == 1 ? "\xE2\x88\x92" : "\xE2\x89\x88";
    switch (action) {
    case 0: return tr<"Raise", "the brush palette: an action">();
    case 1: return tr<"Lower", "the brush palette: an action">();
    default: return tr<"Soften", "the brush palette: an action">();
    }
}

namespace {

float steppedStrength(float s, float delta) {
    return clampf(std::round((s + delta) * 10) / 10, 0.1f, 1.0f);
}

float timelineLeft(const KVView* v) { return v->paneKind == kPaneTracks ? KVView::gutterWidth(v) : v->headerWidth; }

bool mayEditTrack(const KVView* v, int32_t trackId) {
    if (!v->editor) return true;
    const History& h = v->editor->history;
    if (h.validatorA && !h.validatorA->allows(kAreaNotes, trackId)) return false;
    if (h.validatorB && !h.validatorB->allows(kAreaNotes, trackId)) return false;
    return true;
}

BrushStrokeEntry* strokeEntry(KVView* v, uint64_t note) {
    for (uint32_t i = 0; i < v->brushStroke.count; ++i)
        if (v->brushStroke.data[i].note == note) return &v->brushStroke.data[i];
    return nullptr;
}

// Put down by any path (Done, Escape, E) the same way as setBrush(0).
void putDown(KVView* v) { KVView::setBrush(v, 0); }

}  // namespace

const char* brushLensName(uint32_t kind) { return kind >= 1 && kind <= 5 ? colourNotesByName(uint8_t(kind)) : ""; }

const char* brushStepName(uint32_t kind) {
    switch (kind) {
    case 1: return tr<"Velocity Brush">();
    case 2: return tr<"Timing Brush">();
    case 3: return tr<"Length Brush">();
    case 4: return tr<"Detune Brush">();
    default: return "";
    }
}

void KVView::setBrush(KVView* v, uint32_t k) {
    if (k > 4 || k == v->brushKind) return;
    if (!v->brushKind) v->brushSavedColourBy = v->colourNotes;
    v->brushKind = uint8_t(k);
    if (k) {
        v->brushLast = uint8_t(k);
        v->colourNotes = uint8_t(k);
    } else {
        v->colourNotes = v->brushSavedColourBy;
        v->brushShown = 0;
    }
    v->redraw = 1;
}

void KVView::scaleBrush(KVView* v, float factor) {
    v->brushSize = clampf(v->brushSize * factor, kMinSize, kMaxSize);
    v->redraw = 1;
}

void setBrushState(KVView* v, const BrushState& s) {
    if (s.action <= 2) v->brushAction = s.action;
    if (s.size >= kMinSize && s.size <= kMaxSize) v->brushSize = s.size;
    if (s.strength >= 0.1f && s.strength <= 1.0f) v->brushStrength = s.strength;
    if (s.kind <= 5) KVView::setBrush(v, s.kind);
    v->redraw = 1;
}

void KVView::applyBrushItem(KVView* v, uint32_t kind, uint32_t value) {
    switch (kind) {
    case kBrushItemLens: setBrush(v, value); break;
    case kBrushItemAction: if (value <= 2) v->brushAction = uint8_t(value); break;
    case kBrushItemSizeSmaller: scaleBrush(v, 0.8f); break;
    case kBrushItemSizeLarger: scaleBrush(v, 1.25f); break;
    case kBrushItemStrengthSmaller: v->brushStrength = steppedStrength(v->brushStrength, -0.1f); break;
    case kBrushItemStrengthLarger: v->brushStrength = steppedStrength(v->brushStrength, 0.1f); break;
    case kBrushItemDone: putDown(v); break;
    default: break;
    }
    v->redraw = 1;
}

bool KVView::brushKey(KVView* v, const InputEvent* e) {
    if (!e || (e->modifiers & (kModWin | kModAlt | kModCtrl))) return false;
    const uint32_t key = e->key;
    if (e->type == kInputKeyUp) {
        if ((key != 'e' && key != 'E') || !v->brushKeyHeld) return false;
        v->brushKeyHeld = 0;
        if ((v->brushKeyWasUp && !v->brushKeyPainted) || (!v->brushKeyWasUp && v->brushKeyPainted)) putDown(v);
        return true;
    }
    if (e->type != kInputKeyDown) return false;
    if (!paintsHere(v) || v->paneKind == kPaneScore) return false;
    if (key == 'e' || key == 'E') {
        if (e->repeat && v->brushKeyHeld) return true;
        v->lastCommand = 26;
        ++v->lastCommandCounter;
        v->brushKeyHeld = 1;
        v->brushKeyPainted = 0;
        if (v->brushKind) {
            v->brushKeyWasUp = 1;
        } else {
            v->brushKeyWasUp = 0;
            if (v->brushLast >= 1 && v->brushLast <= 4) setBrush(v, v->brushLast);
        }
        return true;
    }
    if (!v->brushKind) return false;
    const bool shift = e->modifiers & kModShift;
    if (key == 27) {
        if (v->dragState == kDragBrushStroke) return true;
        putDown(v);
    } else if (key == '{' || (key == '[' && shift)) {
        v->brushStrength = steppedStrength(v->brushStrength, -0.1f);
    } else if (key == '}' || (key == ']' && shift)) {
        v->brushStrength = steppedStrength(v->brushStrength, 0.1f);
    } else if (key == '[') {
        scaleBrush(v, 0.8f);
        v->lastCommand = 27;
        ++v->lastCommandCounter;
    } else if (key == ']') {
        scaleBrush(v, 1.25f);
        v->lastCommand = 28;
        ++v->lastCommandCounter;
    } else {
        return false;
    }
    v->redraw = 1;
    return true;
}

bool KVView::brushCanPaintAt(KVView* v, float x, float y) {
    if (x < timelineLeft(v)) return false;
    if (y < toolbarHeight(v) + songRowsHeight(v)) return false;
    if (y > v->height - v->transportBarHeight - v->notePropertyLaneHeight) return false;
    float bar[4];
    brushBarRect(v, bar);
    return !(x >= bar[0] && x <= bar[2] && y >= bar[1] && y <= bar[3]);
}

bool brushPaletteRect(KVView* v, TrayRect* out) {
    if (!v->brushKind || !paintsHere(v) || !KVView::trayApplies(v) || !KVView::trayToolAvailable(v, kToolBrush))
        return false;
    const bool touchTablet = v->layoutClass == kLayoutTablet && KVView::usesTouchTray(v);
    KVView::trayToolRect(v, kToolBrush, touchTablet ? 148 : 136, out);
    return true;
}

uint32_t KVView::layoutBrushGrid(const KVView* v, float x, float y, float w, BrushPaletteItem* items) {
    const float rowH = usesTouchTray(v) ? 44 : 40;
    const float c = (w - 12) / 4;
    const bool full = c >= 72;
    uint32_t n = 0;
    auto put = [&](float x0, float y0, float x1, uint8_t kind, uint8_t value, const char* label) {
        items[n++] = {x0, y0, x1, y0 + rowH, kind, value, label};
    };
    const float r1 = y + 4, r2 = r1 + rowH + 4, r3 = r2 + rowH + 4;
    for (uint8_t i = 0; i < 4; ++i)
        put(x + i * (c + 4), r1, x + i * (c + 4) + c, kBrushItemLens, uint8_t(i + 1),
            brushLensLabel(i + 1u, full));
    for (uint8_t i = 0; i < 3; ++i)
        put(x + i * (c + 4), r2, x + i * (c + 4) + c, kBrushItemAction, i, brushActionLabel(i, full));
    put(x + 3 * (c + 4), r2, x + w, kBrushItemDone, 0, tr<"Done">());
    const float h = (w - 4) / 2, q = (h - 8) / 4;
    for (uint32_t half = 0; half < 2; ++half) {
        const float l = x + half * (h + 4);
        const uint8_t base = half ? kBrushItemStrengthSmaller : kBrushItemSizeSmaller;
        put(l, r3, l + q, base, 0, "\xE2\x88\x92");
        put(l + q + 4, r3, l + 3 * q + 4, uint8_t(base + 2), 0, "");
        put(l + 3 * q + 8, r3, l + h, uint8_t(base + 1), 0, "+");
    }
    return n;
}

void drawBrushPalette(KVView* v, DrawList* list) {
    TrayRect r;
    if (!brushPaletteRect(v, &r)) return;
    BrushPaletteItem items[kBrushItemCount];
    const uint32_t n = KVView::layoutBrushGrid(v, r.x0, r.y0, r.x1 - r.x0, items);
    const Palette& p = v->palette;
    for (uint32_t i = 0; i < n; ++i) {
        const BrushPaletteItem& it = items[i];
        const bool chosen = (it.kind == kBrushItemLens && it.value == v->brushKind) ||
                            (it.kind == kBrushItemAction && it.value == v->brushAction);
        const bool readout = it.kind == kBrushItemSize || it.kind == kBrushItemStrength;
        Colour fill = withAlpha(p[kPalText], 20);
        if (chosen) fill = p[kPalOnTint];
        else if (readout) fill = withAlpha(p[kPalText], 8);
        else if (it.kind == kBrushItemDone) fill = withAlpha(p[kPalAccent], 80);
        list->rect(it.x0, it.y0, it.x1, it.y1, 7, fill);
        char text[32];
        const char* label = it.label;
        if (it.kind == kBrushItemSize) {
            const long size = std::lround(v->brushSize);
            std::snprintf(text, sizeof text, it.x1 - it.x0 >= 80 ? "Size \xE2\x8C\x80 %ld" : "\xE2\x8C\x80 %ld", size);
            label = text;
        } else if (it.kind == kBrushItemStrength) {
            std::snprintf(text, sizeof text, "%ld %%", std::lround(v->brushStrength * 100));
            label = text;
        }
        const uint16_t font = chosen || it.kind == kBrushItemDone ? 1 : 0;
        list->text((it.x0 + it.x1) / 2, (it.y0 + it.y1) / 2 + 4.5f, font, kDrawCentred, label,
                   uint32_t(std::strlen(label)), readout ? p[kPalTextSecondary] : p[kPalText]);
    }
}

bool brushPaletteInput(KVView* v, const InputEvent* e) {
    if (!e || e->type != kInputPress) return true;
    TrayRect r;
    if (!brushPaletteRect(v, &r)) return true;
    BrushPaletteItem items[kBrushItemCount];
    const uint32_t n = KVView::layoutBrushGrid(v, r.x0, r.y0, r.x1 - r.x0, items);
    for (uint32_t i = 0; i < n; ++i) {
        const BrushPaletteItem& it = items[i];
        if (e->x < it.x0 || e->x > it.x1 || e->y < it.y0 || e->y > it.y1) continue;
        KVView::applyBrushItem(v, it.kind, it.value);
        v->dragState = 0;
        v->redraw = 1;
        break;
    }
    return true;
}

uint32_t notesUnderBrush(KVView* v, float x, float y, uint64_t* notes, float* weights, uint32_t max, bool editCheck,
                         float* xs, float* ys) {
    const Document* d = v->document;
    if (!d) return 0;
    const float size = v->brushSize;
    const float left = timelineLeft(v);
    const double zoom = v->zoom > 0 ? v->zoom : 0.1;
    auto screenX = [&](int64_t tick) { return float((double(tick) - v->scrollTick) * zoom) + left; };
    uint32_t n = 0;
    for (uint32_t i = 0; i < d->placements.count && n < max; ++i) {
        const Placement& p = d->placements.data[i];
        const int32_t track = trackIndexOfVoice(v, p.voice);
        const int32_t clip = clipIndexOf(v, p.clip);
        if (track < 0 || clip < 0) continue;
        const int32_t row = trackRow(v, uint32_t(track));
        if (row < 0) continue;
        const StoredClip& c = d->contents.data[clip];
        if (c.length <= 0) continue;
        const int64_t span = p.span ? p.span : c.length;
        if (screenX(p.start + span) < x - size || screenX(p.start) > x + size) continue;
        const bool editable = !editCheck || mayEditTrack(v, int32_t(d->tracks.data[track].id));
        if (!editable) continue;
        // The same rows the placement's layer draws its notes in.
        const float y0 = tracksTop(v) + float(row) * kTrackRowHeight + 2 - v->scrollY;
        const float y1 = y0 + kTrackRowHeight - 4;
        for (int64_t at = 0; at < span && n < max; at += c.length)
            for (uint32_t k = 0; k < c.notes.count && n < max; ++k) {
                const uint64_t h = c.notes.data[k];
                if (!d->entities.isAlive(h)) continue;
                const NoteCore& note = d->entities.component<NoteCore>(h);
                if (at + note.start >= span) continue;
                const float nx = screenX(p.start + at + note.start);
                const float ny = y1 - 4 - (y1 - y0 - 20) * float(note.pitch) / 127.0f;
                const float dx = nx - x, dy = ny - y;
                const float d2 = dx * dx + dy * dy;
                if (d2 > size * size) continue;
                bool seen = false;
                for (uint32_t j = 0; j < n && editCheck; ++j) seen = seen || notes[j] == h;
                if (seen) continue;
                notes[n] = h;
                weights[n] = 1 - d2 / (size * size);
                if (xs) xs[n] = nx;
                if (ys) ys[n] = ny;
                ++n;
            }
    }
    return n;
}

bool KVView::beginBrushStroke(KVView* v, const InputEvent* e) {
    if (!e || !v->brushKind || !paintsHere(v) || !brushCanPaintAt(v, e->x, e->y)) return false;
    if (!mayDo(v, kAreaNotes) || !v->editor) return true;
    v->brushStroke.count = 0;
    v->brushX = v->brushLastX = e->x;
    v->brushY = v->brushLastY = e->y;
    v->brushShown = 1;
    if (v->brushKeyHeld) v->brushKeyPainted = 1;
    v->editor->history.begin(brushStepName(v->brushKind));
    v->dragState = kDragBrushStroke;
    applyBrush(v, e->x, e->y, e->pressure, (e->modifiers & kModAlt) != 0);
    v->redraw = 1;
    return true;
}

void KVView::dragBrushStroke(KVView* v, const InputEvent* e) {
    if (!e || v->dragState != kDragBrushStroke) return;
    v->brushX = e->x;
    v->brushY = e->y;
    v->brushShown = 1;
    const float d = v->brushSize * 0.33f > 2 ? v->brushSize * 0.33f : 2;
    for (;;) {
        const float dx = e->x - v->brushLastX, dy = e->y - v->brushLastY;
        const float dist = std::sqrt(dx * dx + dy * dy);
        if (dist < d) break;
        v->brushLastX += dx / dist * d;
        v->brushLastY += dy / dist * d;
        applyBrush(v, v->brushLastX, v->brushLastY, e->pressure, (e->modifiers & kModAlt) != 0);
    }
    v->redraw = 1;
}

void KVView::endBrushStroke(KVView* v) {
    if (v->dragState != kDragBrushStroke) return;
    if (v->editor) v->editor->history.end();
    v->brushStroke.count = 0;
    v->dragState = 0;
    if (v->song) ++v->song->changeCounter;
    v->redraw = 1;
}

void KVView::applyBrush(KVView* v, float x, float y, float pressure, bool invert) {
    const uint32_t property = v->brushKind;
    if (property < 1 || property > 4) return;
    uint64_t notes[kBrushMaxNotes];
    float weights[kBrushMaxNotes];
    const uint32_t n = notesUnderBrush(v, x, y, notes, weights, kBrushMaxNotes, true);
    if (!n) return;
    uint8_t action = v->brushAction;
    if (invert && action != kBrushSoften) action = action == kBrushRaise ? kBrushLower : kBrushRaise;
    const double m = pressure > 0 ? 0.25 + pressure : 0.75;
    double target = 0;
    bool meanTarget = false;
    if (action == kBrushSoften && property == kBrushVelocity) {
        double sum = 0;
        uint32_t read = 0;
        for (uint32_t i = 0; i < n; ++i) {
            NotePropertyValue pv;
            if (readNoteProperty(v, property, notes[i], &pv)) {
                sum += pv.value;
                ++read;
            }
        }
        if (!read) return;
        target = sum / read;
        meanTarget = true;
    }
    for (uint32_t i = 0; i < n; ++i) {
        NotePropertyValue pv;
        if (!readNoteProperty(v, property, notes[i], &pv)) continue;
        BrushStrokeEntry* entry = strokeEntry(v, notes[i]);
        if (!entry) {
            v->brushStroke.push({notes[i], pv.value, 0});
            entry = &v->brushStroke.data[v->brushStroke.count - 1];
        }
        double step;
        if (action == kBrushRaise) step = 0.04 * (pv.highest - pv.lowest);
        else if (action == kBrushLower) step = -0.04 * (pv.highest - pv.lowest);
        else step = 0.3 * ((meanTarget ? target : pv.neutral) - (entry->start + entry->change));
        entry->change += double(v->brushStrength) * m * double(weights[i]) * step;
        double lo = pv.lowest, hi = pv.highest;
        if (property == kBrushTiming) {
            lo += 1;
            hi -= 1;
        }
        const double sum = entry->start + entry->change;
        if (sum < lo) entry->change = lo - entry->start;
        if (sum > hi) entry->change = hi - entry->start;
        writeNoteProperty(v, property, notes[i], entry->start + entry->change);
    }
}

}  // namespace kv
