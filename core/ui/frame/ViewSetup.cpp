#include <cmath>
#include <cstring>

#include "core/base/Hash.h"
#include "core/model/Document.h"

#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"
#include "core/ui/frame/TextFit.h"
#include "core/ui/layout/PaneKinds.h"

namespace kv {

namespace {

constexpr float kDefaultWidth = 1200;
constexpr float kDefaultHeight = 800;
constexpr double kDefaultZoom = 0.1;  // points per tick

void makeFrameLists(KVView* v) {
    v->mainList.init(&v->frameAllocator);
    for (DrawList& l : v->lists) l.init(&v->frameAllocator);
    v->layers.init(&v->frameAllocator);
}

}  // namespace

void registerSongView(SongUiState* song, KVView* view) {
    if (!song) return;
    for (uint32_t i = 0; i < song->viewCount; ++i)
        if (song->views[i] == view) return;
    if (song->viewCount < kMaxSongViews) song->views[song->viewCount++] = view;
}

void leaveSongView(SongUiState* song, KVView* view) {
    if (!song) return;
    if (song->transportOwner == view) song->transportOwner = nullptr;
    if (song->lastInput == view) song->lastInput = nullptr;
    for (uint32_t i = 0; i < song->viewCount; ++i) {
        if (song->views[i] != view) continue;
        song->views[i] = song->views[--song->viewCount];
        song->views[song->viewCount] = nullptr;
        return;
    }
}

bool KVView::isCompact(const KVView* v) {
    return v->layoutClass == kLayoutPhone || (v->layoutClass == kLayoutTablet && (v->width < 520 || v->height < 360));
}

bool KVView::touchLayout(const KVView* v) { return !v->isDisplay && v->lastPointerTouch && v->touchMode; }

float KVView::gutterWidth(const KVView* v) {
    if (isCompact(v)) return 30;
    return touchLayout(v) ? 44 : 40;
}

float KVView::toolbarHeight(const KVView* v) { return isCompact(v) && v->height < 320 ? 30 : 46; }

float KVView::songRowsHeight(const KVView*) { return 0; }

bool KVView::showsTimeline(const KVView* v) {
    return v->paneKind == kPaneTracks || v->paneKind == kPaneArrangement;
}

void initSongView(KVView* v, Document* document, Editor* editor, SongUiState* song, const TextMeasure* measure,
                  Allocator* allocator) {
    std::memset(static_cast<void*>(v), 0, sizeof *v);
    v->document = document;
    v->editor = editor;
    v->song = song;
    registerSongView(song, v);
    if (measure) v->measure = *measure;
    v->allocator = allocatorOrDefault(allocator);
    v->frameArena.init(v->allocator, kFrameArenaBlock);
    v->frameArena.asAllocator(&v->frameAllocator);
    makeFrameLists(v);
    v->width = kDefaultWidth;
    v->height = kDefaultHeight;
    v->fullHeight = kDefaultHeight;
    v->pixelScale = 1;
    v->layoutClass = kLayoutDesktop;
    buildPalette(&v->palette, kAppearanceDark);
    v->zoom = kDefaultZoom;
    v->leftMargin = KVView::isCompact(v) || KVView::touchLayout(v) ? 44 : 28;
    v->scrollTick = v->scrollTarget = -v->leftMargin / kDefaultZoom;
    v->snap = 1;
    v->follow = 1;
    v->currentTrack = 0;
    v->shownTracks.init(v->allocator);
    v->laneTracks.init(v->allocator);
    v->layerCache.init(v->allocator);
    v->imageList.init(v->allocator);
    v->headerSetting = 180;
    v->headerWidth = 180;
    v->seenRevision = v->seenChange = v->seenChange2 = v->seenProposals = -1;
    v->seenSharedNotice = v->seenRefused = v->seenReadOnly = v->seenNotKept = -1;
    v->playTick = kNoPlayTick;
    v->lastPointerTouch = 1;  // touch in use until a mouse press says otherwise
    v->brushLast = 1;
    v->brushSize = 32;
    v->brushStrength = 0.6f;
    v->brushStroke.init(v->allocator);
    v->redraw = 1;
}

void KVView::resize(KVView* v, float w, float h) {
    v->fullHeight = h > 1 ? h : 1;
    const float inner = v->fullHeight - v->askBarHeight;
    v->width = w > 1 ? w : 1;
    v->height = inner > 1 ? inner : 1;
    updateHeaderWidth(v);
    v->redraw = 1;
}

float fittedHeaderWidth(float setting, float textWidth, bool touch) {
    if (textWidth <= 0) return setting;
    const float limit = touch && setting < 200 ? 200 : setting;
    const float rounded = std::ceil(textWidth / 8) * 8;
    const float width = rounded < limit ? rounded : limit;
    return width > 104 ? width : 104;
}

float KVView::measureHeaderTexts(const KVView* v) {
    const Document* d = v->document;
    if (!d) return 0;
    float widest = 0;
    for (uint32_t t = 0; t < d->tracks.count; ++t) {
        const Track& track = d->tracks.data[t];
        const uint32_t n = uint32_t(strnlen(track.name, sizeof track.name));
        float w = measureText(&v->measure, 1, track.name, n, 6.5f);
        if (w > 96) w = 96;
        if (w > widest) widest = w;
    }
    return widest;
}

void KVView::updateHeaderWidth(KVView* v) {
    const bool fitting = v->headerFit && v->headerSetting >= 100;
    float measured = 0;
    if (v->paneKind == kPaneArrangement && fitting) {
        // Measured again only when the tracks or the setting changed.
        uint64_t key = fnv1a64(&v->headerSetting, sizeof v->headerSetting);
        if (v->document && v->document->tracks.count)
            key = fnv1a64Continue(key, v->document->tracks.data, uint64_t(v->document->tracks.count) * sizeof(Track));
        const uint8_t touch = touchLayout(v);
        key = fnv1a64Continue(key, &touch, 1);
        measured = key == v->measuredHeaderKey && v->measuredHeaderWidth > 0 ? v->measuredHeaderWidth : measureHeaderTexts(v);
        v->measuredHeaderKey = key;
    }
    if (measured != v->measuredHeaderWidth) {
        v->measuredHeaderWidth = measured;
        if (v->song) ++v->song->changeCounter;
    }
    float width = v->headerSetting;
    if (v->paneKind == kPaneTracks) {
        width = gutterWidth(v);
    } else if (v->paneKind == kPaneArrangement && fitting) {
        // The widest text among this view and the song's other fitting views.
        float widest = measured;
        if (v->song)
            for (uint32_t i = 0; i < v->song->viewCount; ++i) {
                const KVView* o = v->song->views[i];
                if (o != v && o->headerSetting >= 100 && o->measuredHeaderWidth > widest) widest = o->measuredHeaderWidth;
            }
        width = fittedHeaderWidth(v->headerSetting, widest, touchLayout(v));
    }
    if (width != v->headerWidth) {
        v->headerWidth = width;
        v->redraw = 1;
    }
}

void KVView::close(KVView* v) {
    for (KVView* other : v->linked) {
        if (!other) continue;
        for (KVView*& back : other->linked)
            if (back == v) back = nullptr;
        other->redraw = 1;
    }
    v->linked[0] = v->linked[1] = nullptr;
    leaveSongView(v->song, v);
    for (uint32_t i = 0; i < v->layerCache.count; ++i) v->layerCache.data[i].list.free();
    v->layerCache.free();
    v->freeScoreCache();
    v->imageList.free();
    v->shownTracks.free();
    v->laneTracks.free();
    v->brushStroke.free();
    v->frameArena.freeAll();
    makeFrameLists(v);  // empty: nothing points into the freed blocks
}

uint32_t KVView::fitTextBytes(const KVView* v, uint32_t font, const char* text, float width, float fallback) {
    return kv::fitTextBytes(&v->measure, font, text, width, fallback);
}

uint32_t KVView::elideText(const KVView* v, uint32_t font, const char* text, float width, char* out, uint32_t size,
                           float fallback) {
    return kv::elideText(&v->measure, font, text, width, out, size, fallback);
}

}  // namespace kv
