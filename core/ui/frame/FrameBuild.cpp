#include <cmath>
#include <cstring>

#include "core/audio/effects/CaptureStore.h"
#include "core/base/Hash.h"
#include "core/model/Document.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"
#include "core/ui/frame/WindowNotices.h"
#include "core/ui/layout/PaneKinds.h"
#include "core/ui/timeline/TimelineLayers.h"
#include "core/ui/tray/Tray.h"
#include "core/ui/widgets/MenuDrawing.h"

namespace kv {

namespace {

constexpr double kMaxTimeStep = 0.1;
constexpr int64_t kAdaptiveGrids[] = {60, 120, 240, 480, 960, 1920};
constexpr int64_t kFixedGrids[] = {1920, 960, 480, 240, 120, 60, 640, 320, 160, 80};

template <class T>
uint64_t mix(uint64_t h, const T& value) {
    return fnv1a64Continue(h, &value, sizeof value);
}

int64_t firstBarLength(const KVView* v) {
    const int64_t n = v->document ? v->document->meters.barLength(0) : 3840;
    return n > 0 ? n : 3840;
}

// The grid step in ticks for the view's grid mode, doubled while it is
// shorter than a bar and narrower than 7 points.
int64_t gridStep(const KVView* v) {
    int64_t step;
    const int64_t bar = firstBarLength(v);
    if (v->grid == 0) {
        step = 480;  // the input note value's length: an eighth until note input sets one
    } else if (v->grid == 1) {
        step = 3840;
        for (int64_t s : kAdaptiveGrids)
            if (double(s) * v->zoom >= 14) {
                step = s;
                break;
            }
    } else if (v->grid == 2) {
        step = bar;
    } else if (v->grid <= 12) {
        step = kFixedGrids[v->grid - 3];
    } else {
        step = 960;
    }
    while (step < bar && double(step) * v->zoom < 7) step *= 2;
    return step;
}

double playTickNow(const KVView* v, double now) {
    const SongUiState* s = v->song;
    if (!s || !s->playing || !v->document) return kNoPlayTick;
    const TempoMap& tempo = v->document->tempo;
    const double speed = s->speed > 0 ? s->speed : 1;
    const double seconds = tempo.secondsAt(s->playStartTick) + (now - s->playStartTime) * speed;
    return tempo.tickAt(seconds);
}

void resetFrameLists(KVView* v) {
    v->frameArena.reset();
    v->mainList.init(&v->frameAllocator);
    v->mainList.grow(64);
    v->mainList.textBytes.grow(64);
    for (DrawList& l : v->lists) l.init(&v->frameAllocator);
    v->layers.init(&v->frameAllocator);
    v->layers.reserve((v->document ? v->document->placements.count : 0) + 16);
}

void pushCached(KVView* v, const CachedLayer* e) {
    v->layers.push(e->layerId, e->revision, e->flags, e->list, e->originTick, e->rect.x, e->rect.y, e->rect.w,
                   e->rect.h);
}

void drawTimelineLayers(KVView* v) {
    Document* d = v->document;
    const uint64_t base = v->frameBaseKey = KVView::baseKey(v);
    const float top = tracksTop(v);
    const float left = v->headerWidth;
    const LayerRect rows = {0, top, v->width, v->height - top};
    const LayerRect lanes = {left, top, v->width - left, v->height - top};
    const LayerRect header = {0, top, left, v->height - top};
    bool dirty;
    KVView::beginCacheUse(v);

    CachedLayer* background =
        KVView::cachedLayer(v, kLayerBackground, mix(base, v->width), kLayerScrollsY, 0, rows, &dirty);
    if (dirty) drawTimelineBackground(v, &background->list);

    const int64_t bar = firstBarLength(v);
    const int64_t step = gridStep(v);
    const int64_t gridInputs[2] = {bar, step};
    CachedLayer* grid = KVView::cachedLayer(v, kLayerGrid, fnv1a64Continue(base, gridInputs, sizeof gridInputs),
                                            kLayerScrollsX | kLayerScrollsY, 0, lanes, &dirty);
    if (dirty) drawTimelineGrid(v, &grid->list, bar, step);

    // One layer per placement: an edit of one clip's notes raises only that
    // clip's revision and so redraws only its placements.
    for (uint32_t i = 0; i < d->placements.count; ++i) {
        const Placement& p = d->placements.data[i];
        const int32_t track = trackIndexOfVoice(v, p.voice);
        const int32_t clip = clipIndexOf(v, p.clip);
        if (track < 0 || clip < 0 || !isTrackShown(v, uint32_t(track))) continue;
        const StoredClip& c = d->contents.data[clip];
        const int64_t span = p.span ? p.span : c.length;
        const uint8_t holdsCaret =
            track == v->currentTrack && v->caretTick >= p.start && v->caretTick < p.start + span ? 1 : 0;
        uint64_t key = mix(base, p);
        key = fnv1a64Continue(key, static_cast<const ClipContent*>(&c), sizeof(ClipContent));
        key = mix(key, c.revision);
        key = mix(key, track);
        key = mix(key, holdsCaret);
        CachedLayer* e = KVView::cachedLayer(v, kLayerPlacementBase + p.id, key, kLayerScrollsX | kLayerScrollsY,
                                             double(p.start), lanes, &dirty);
        if (dirty) drawPlacement(v, &e->list, i, uint32_t(track));
    }

    const int64_t rulerInputs[2] = {bar, step};
    CachedLayer* ruler =
        KVView::cachedLayer(v, kLayerRuler, mix(fnv1a64Continue(base, rulerInputs, sizeof rulerInputs),
                                                v->song ? v->song->changeCounter : 0),
                            kLayerScrollsX, 0, {left, 0, v->width - left, KVView::toolbarHeight(v)}, &dirty);
    if (dirty) drawRuler(v, &ruler->list, bar);

    CachedLayer* toolbar = nullptr;
    if (v->paneKind == kPaneTracks) {
        const float size[2] = {v->width, v->height};
        toolbar = KVView::cachedLayer(v, kLayerToolbar, fnv1a64Continue(base, size, sizeof size), 0, 0,
                                      {0, 0, v->width, KVView::toolbarHeight(v)}, &dirty);
        if (dirty) drawToolbarStrip(v, &toolbar->list);
    }
    const float headerInputs[3] = {v->width, v->height, v->headerWidth};
    CachedLayer* headers = KVView::cachedLayer(v, kLayerTrackHeaders,
                                               fnv1a64Continue(base, headerInputs, sizeof headerInputs),
                                               kLayerScrollsY, 0, header, &dirty);
    if (dirty) drawTrackHeaders(v, &headers->list);

    KVView::pruneCache(v);
    // Entries may have moved while pruning: append by id, in drawing order.
    auto find = [v](uint32_t id) -> const CachedLayer* {
        for (uint32_t i = 0; i < v->layerCache.count; ++i)
            if (v->layerCache.data[i].layerId == id) return &v->layerCache.data[i];
        return nullptr;
    };
    pushCached(v, find(kLayerBackground));
    pushCached(v, find(kLayerGrid));
    for (uint32_t i = 0; i < v->layerCache.count; ++i) {
        const CachedLayer& e = v->layerCache.data[i];
        if (e.layerId >= kLayerPlacementBase && e.layerId < kLayerRecordingBase) pushCached(v, &e);
    }
    pushCached(v, find(kLayerRuler));
    if (toolbar) pushCached(v, find(kLayerToolbar));
    pushCached(v, find(kLayerTrackHeaders));

    drawTimelineMain(v);
    drawWindowNotices(v, &v->lists[kListNotices]);
    v->layers.push(kLayerMain, 0, kLayerUncached, v->mainList, 0, left, 0, v->width - left, v->height);
}

}  // namespace

bool needsFrame(const KVView* v) {
    if (v->redraw) return true;
    const SongUiState* s = v->song;
    if (s && s->playing) return true;
    if (v->document && v->seenRevision != int64_t(v->document->revision)) return true;
    if (s && (v->seenChange != int64_t(s->changeCounter) || v->seenChange2 != int64_t(s->changeCounter2)))
        return true;
    if (std::fabs(v->scrollTick - v->scrollTarget) > 1e-6) return true;
    if (s && s->noticeCount && s->transportOwner == v) return true;
    // The status notice goes away by itself: one more frame just after it expires.
    if (v->statusNotice[0] && v->frameTime < v->statusNoticeExpiry + 0.1) return true;
    return false;
}

// Per-frame: draws into lists over the frame arena, which the next frame
// resets; nothing else is allocated once the cached layers are warm.
const ViewFrame* drawFrame(KVView* v, double now) {
    v->previousFrameTime = v->frameTime;
    v->frameTime = now;
    stepSongNotices(v, now);
    // Captures read since the last frame give their records their descriptions.
    if (v->document) refreshCaptureDescriptions(&v->document->captures);
    resetFrameLists(v);
    const Document* d = v->document;
    if (d && (v->currentTrack < 0 || uint32_t(v->currentTrack) >= d->tracks.count)) v->currentTrack = 0;
    KVView::updateHeaderWidth(v);
    double dt = now - v->previousFrameTime;
    if (dt < 0 || dt > kMaxTimeStep) dt = kMaxTimeStep;
    v->playTick = playTickNow(v, now);
    // Glide the scroll towards its target.
    if (std::fabs(v->scrollTarget - v->scrollTick) > 1e-6) {
        v->scrollTick += (v->scrollTarget - v->scrollTick) * (1 - std::exp(-14 * dt));
        if (std::fabs(v->scrollTarget - v->scrollTick) * v->zoom < 0.05) v->scrollTick = v->scrollTarget;
    }
    KVView::updateTray(v);
    if (d && KVView::showsTimeline(v)) {
        drawTimelineLayers(v);
    } else {
        drawWindowNotices(v, &v->mainList);
        v->layers.push(kLayerMain, 0, kLayerUncached, v->mainList, 0, 0, 0, v->width, v->height);
    }
    TrayLayout tray;
    if (KVView::layoutTray(v, &tray, 0, 0)) KVView::drawTray(v, &v->lists[kListTray], &tray);
    if (v->menuOpen && v->menuCount && !v->isDisplay) {
        Painter p;
        Painter::init(&p, &v->lists[kListMenu], &v->palette, v->measure, KVView::touchLayout(v) ? kSizeTouch : kSizeNormal);
        drawMenuList(p, v->menuItems, v->menuCount, v->menuX, v->menuY, 240, v->menuHover);
    }
    return KVView::finishFrame(v, now);
}

}  // namespace kv
