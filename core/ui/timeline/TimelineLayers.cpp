#include "core/ui/timeline/TimelineLayers.h"

#include <cstdio>
#include <cstring>

#include "core/model/Document.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/layout/PaneKinds.h"
#include "core/ui/widgets/Painter.h"

namespace kv {

float tracksTop(const KVView* v) { return KVView::toolbarHeight(v) + KVView::songRowsHeight(v); }

bool isTrackShown(const KVView* v, uint32_t trackIndex) {
    if (v->shownTracks.count == 0) return true;
    const uint32_t id = v->document->tracks.data[trackIndex].id;
    for (uint32_t i = 0; i < v->shownTracks.count; ++i)
        if (v->shownTracks.data[i] == id) return true;
    return false;
}

int32_t trackRow(const KVView* v, uint32_t trackIndex) {
    if (!isTrackShown(v, trackIndex)) return -1;
    int32_t row = 0;
    for (uint32_t i = 0; i < trackIndex; ++i) row += isTrackShown(v, i);
    return row;
}

int32_t trackIndexOfVoice(const KVView* v, uint32_t voiceId) {
    const Document* d = v->document;
    for (uint32_t i = 0; i < d->voices.count; ++i) {
        if (d->voices.data[i].id != voiceId) continue;
        for (uint32_t t = 0; t < d->tracks.count; ++t)
            if (d->tracks.data[t].id == d->voices.data[i].trackId) return int32_t(t);
        return -1;
    }
    return -1;
}

int32_t clipIndexOf(const KVView* v, uint32_t clipId) {
    const Document* d = v->document;
    for (uint32_t i = 0; i < d->contents.count; ++i)
        if (d->contents.data[i].id == clipId) return int32_t(i);
    return -1;
}

bool caretRowCentre(const KVView* v, float* y) {
    const Document* d = v->document;
    if (!d || v->currentTrack < 0 || uint32_t(v->currentTrack) >= d->tracks.count) return false;
    const int32_t row = trackRow(v, uint32_t(v->currentTrack));
    if (row < 0) return false;
    *y = tracksTop(v) + float(row) * kTrackRowHeight + kTrackRowHeight / 2;
    return true;
}

void revealCaret(KVView* v) {
    float centre;
    if (!caretRowCentre(v, &centre)) return;
    const float top = tracksTop(v);
    const float bottom = KVView::trayTop(v) - 8;
    const float rowTop = centre - kTrackRowHeight / 2 - v->scrollY;
    const float rowBottom = rowTop + kTrackRowHeight;
    if (rowBottom > bottom) v->scrollY += rowBottom - bottom;
    else if (rowTop < top) v->scrollY -= top - rowTop;
    if (v->scrollY < 0) v->scrollY = 0;
    // The caret's tick: a third of the way in when it is out of sight.
    const double left = v->paneKind == kPaneTracks ? KVView::gutterWidth(v) : v->headerWidth;
    const double right = v->width - v->traySideWidth - 20;
    const double x = (double(v->caretTick) - v->scrollTick) * v->zoom + left;
    if (v->zoom > 0 && (x < left || x > right))
        v->scrollTarget = double(v->caretTick) - (right - left) / 3 / v->zoom;
    v->redraw = 1;
}

bool noteRowCentre(const KVView* v, uint64_t note, float* y) {
    const Document* d = v->document;
    if (!d || !d->entities.isAlive(note)) return false;
    const uint32_t mask = d->entities.mask(note);
    if (!(mask & ComponentBit::kNoteClip) || !(mask & ComponentBit::kNoteCore)) return false;
    const int32_t clip = d->entities.component<NoteClip>(note).clip;
    for (uint32_t i = 0; i < d->placements.count; ++i) {
        const Placement& p = d->placements.data[i];
        if (int32_t(p.clip) != clip) continue;
        const int32_t track = trackIndexOfVoice(v, p.voice);
        const int32_t row = track < 0 ? -1 : trackRow(v, uint32_t(track));
        if (row < 0) continue;
        // As drawPlacement places it: by pitch, 4 above the row's bottom.
        const float y0 = tracksTop(v) + float(row) * kTrackRowHeight + 2;
        const float y1 = y0 + kTrackRowHeight - 4;
        *y = y1 - 4 - (y1 - y0 - 20) * float(d->entities.component<NoteCore>(note).pitch) / 127.0f;
        return true;
    }
    return false;
}

void drawTimelineBackground(KVView* v, DrawList* list) {
    const Document* d = v->document;
    const float top = tracksTop(v);
    list->rect(0, top, v->width, v->height, 0, v->palette[kPalBackground]);
    uint32_t row = 0;
    for (uint32_t t = 0; t < d->tracks.count; ++t) {
        if (!isTrackShown(v, t)) continue;
        const float y = top + row * kTrackRowHeight;
        list->rect(0, y, v->width, y + kTrackRowHeight, 0, v->palette[row % 2 ? 2 : 1]);
        list->line(0, y + kTrackRowHeight, v->width, y + kTrackRowHeight, 1, v->palette[kPalSeparator]);
        ++row;
    }
}

// Lines anchored to ticks: the layer scrolls, so only the visible stretch
// around the content is drawn (the renderer clips to the layer).
// Where drawing of tick-anchored content stops: the last placement's end
// plus sixteen bars.
int64_t contentEnd(const KVView* v, int64_t barTicks) {
    const Document* d = v->document;
    int64_t end = 0;
    for (uint32_t i = 0; i < d->placements.count; ++i) {
        const int32_t c = clipIndexOf(v, d->placements.data[i].clip);
        const int64_t span = d->placements.data[i].span ? d->placements.data[i].span
                                                          : (c >= 0 ? d->contents.data[c].length : 0);
        if (d->placements.data[i].start + span > end) end = d->placements.data[i].start + span;
    }
    return end + 16 * barTicks;
}

void drawTimelineGrid(KVView* v, DrawList* list, int64_t barTicks, int64_t gridStep) {
    const int64_t end = contentEnd(v, barTicks);
    const float top = tracksTop(v);
    for (int64_t t = 0; t <= end; t += gridStep) {
        const bool bar = t % barTicks == 0;
        list->lineAt(float(t), 0, float(t), 0, top, v->height, bar ? 1.0f : 0.5f, v->palette[bar ? 6u : uint32_t(kPalSeparator)]);
    }
}

void drawPlacement(KVView* v, DrawList* list, uint32_t placementIndex, uint32_t trackIndex) {
    const Document* d = v->document;
    const Placement& p = d->placements.data[placementIndex];
    const int32_t c = clipIndexOf(v, p.clip);
    if (c < 0) return;
    const StoredClip& clip = d->contents.data[c];
    const int32_t row = trackRow(v, trackIndex);
    if (row < 0) return;
    const float y0 = tracksTop(v) + row * kTrackRowHeight + 2;
    const float y1 = y0 + kTrackRowHeight - 4;
    const int64_t span = p.span ? p.span : clip.length;
    const Colour colour = trackColour(trackIndex + 1);
    list->rectAt(0, 0, float(span), 0, y0, y1, 6, withAlpha(colour, 0x40));
    list->rectAt(0, 0, float(span), 0, y0, y1, 6, colour)->flags |= kDrawOutline;
    const uint32_t nameLength = uint32_t(strnlen(clip.name, sizeof clip.name));
    DrawCommand* name = list->textAt(0, 6, y0 + 12, 0, kDrawClipped, clip.name, nameLength, v->palette[kPalText]);
    name->t1 = float(span);
    name->x1 = -4;
    // Notes by pitch across the row; repeats of a looped clip drawn again.
    for (int64_t at = 0; at < span; at += clip.length) {
        for (uint32_t i = 0; i < clip.notes.count; ++i) {
            const uint64_t h = clip.notes.data[i];
            if (!d->entities.isAlive(h)) continue;
            const NoteCore& n = d->entities.component<NoteCore>(h);
            const float s = float(at + n.start);
            if (at + n.start >= span) continue;
            const float y = y1 - 4 - (y1 - y0 - 20) * float(n.pitch) / 127.0f;
            DrawCommand* r = list->rectAt(s, 0, s + float(n.length), -1, y - 2, y + 2, 1, colour);
            DrawCommand::setTimed(r, s, s + float(n.length), 0xffffffff);
        }
    }
}

void drawRuler(KVView* v, DrawList* list, int64_t barTicks) {
    const float h = KVView::toolbarHeight(v);
    list->rect(v->headerWidth, 0, v->width, h, 0, v->palette[kPalStrip]);
    const int64_t end = contentEnd(v, barTicks);
    for (int64_t bar = 0; bar * barTicks <= end; ++bar) {
        char text[16];
        const int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(bar + 1));
        list->textAt(float(bar * barTicks), 3, h - 8, 3, 0, text, uint32_t(n), v->palette[kPalTextSecondary]);
    }
}

void drawTrackHeaders(KVView* v, DrawList* list) {
    const Document* d = v->document;
    const float top = tracksTop(v);
    const float w = v->headerWidth;
    list->rect(0, top, w, v->height, 0, v->palette[kPalStrip]);
    uint32_t row = 0;
    for (uint32_t t = 0; t < d->tracks.count; ++t) {
        if (!isTrackShown(v, t)) continue;
        const Track& track = d->tracks.data[t];
        const float y = top + row * kTrackRowHeight;
        list->rect(0, y + 8, 4, y + kTrackRowHeight - 8, 2, trackColour(t + 1));
        if (w > 60) {
            const uint32_t n = uint32_t(strnlen(track.name, sizeof track.name));
            DrawCommand* c = list->text(12, y + 20, 1, kDrawClipped, track.name, n, v->palette[kPalText]);
            c->x1 = w - 8;
        }
        ++row;
    }
    list->line(w, top, w, v->height, 1, v->palette[kPalSeparator]);
}

void drawToolbarStrip(KVView* v, DrawList* list) {
    const float h = KVView::toolbarHeight(v);
    list->rect(0, 0, v->width, h, 0, v->palette[kPalStrip]);
    list->line(0, h, v->width, h, 1, v->palette[38]);
}

void drawTimelineMain(KVView* v) {
    const double left = KVView::showsTimeline(v) && v->paneKind == kPaneTracks ? KVView::gutterWidth(v) : v->headerWidth;
    const float top = tracksTop(v);
    const float caretX = float((double(v->caretTick) - v->scrollTick) * v->zoom + left);
    const int32_t row = v->document && v->document->tracks.count && v->currentTrack >= 0
                            ? trackRow(v, uint32_t(v->currentTrack))
                            : -1;
    if (row >= 0) {
        const float y = top + row * kTrackRowHeight;
        v->mainList.line(caretX, y, caretX, y + kTrackRowHeight, 2, v->palette[kPalAccent]);
    }
    if (v->playTick > kNoPlayTick) {
        const float x = float((v->playTick - v->scrollTick) * v->zoom + left);
        v->mainList.line(x, 0, x, v->height, 1.5f, v->palette[19]);
    }
}

}  // namespace kv
