#include <cstring>

#include "core/model/Document.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"
#include "core/ui/layout/PaneKinds.h"

namespace kv {

namespace {

struct Overlay {
    uint32_t layerId;
    uint32_t list;
    uint8_t notOnDisplay;     // left out of a display's frame
    uint8_t windowOverlay;    // drawn by the window overlay frame when the view hosts it
};

// The order the overlays stack in, lowest first.
constexpr Overlay kOverlays[] = {
    {kLayerVideoControls, kListVideoControls, 0, 0}, {kLayerBeatFlash, kListBeatFlash, 0, 0},
    {kLayerTuner, kListTuner, 0, 0},                 {kLayerTray, kListTray, 1, 0},
    {kLayerActionBar, kListActionBar, 1, 0},         {kLayerPracticeWait, kListPracticeWait, 1, 0},
    {kLayerNotices, kListNotices, 0, 0},             {kLayerShortcuts, kListShortcuts, 0, 0},
    {kLayerCountIn, kListCountIn, 0, 1},             {kLayerPalette, kListPalette, 1, 1},
    {kLayerMenu, kListMenu, 1, 0},                   {kLayerCompareCards, kListCompareCards, 1, 0},
};

}  // namespace

const ViewFrame* KVView::finishFrame(KVView* v, double now) {
    ViewFrame& f = v->frame;
    std::memset(&f, 0, sizeof f);
    const bool display = v->isDisplay != 0;
    for (const Overlay& o : kOverlays) {
        const DrawList& list = v->lists[o.list];
        if (list.count == 0) continue;
        if (display && o.notOnDisplay) continue;
        if (!display && o.windowOverlay && v->hostsWindowOverlays) continue;
        if (o.layerId == kLayerVideoControls) f.videoAfterLayer = v->layers.count;
        v->layers.push(o.layerId, 0, kLayerUncached, list, 0, 0, 0, v->width, v->height);
    }
    if (v->askBarHeight > 0) {
        const bool top = !v->askBarAtBottom;
        if (top)
            for (uint32_t i = 0; i < v->layers.count; ++i) {
                v->layers.items[i].y += v->askBarHeight;
                v->layers.items[i].panY += v->askBarHeight;
            }
        const float barY = top ? 0 : v->height;
        FrameLayer* bar = v->layers.push(kLayerAskBar, 0, kLayerUncached, v->lists[kListSpare], 0, 0, barY, v->width,
                                         v->askBarHeight);
        bar->panY = barY;
    }
    const float shift = v->askBarHeight > 0 && !v->askBarAtBottom ? v->askBarHeight : 0;
    const SongUiState* song = v->song;
    if (display && v->displayBlanked) {
        f.layers = nullptr;
        f.layerCount = 0;
        f.clearColour = 0x000000ffu;
    } else {
        f.layers = v->layers.items;
        f.layerCount = v->layers.count;
        f.clearColour = v->palette[0];
    }
    f.cursor = v->cursor;
    f.playing = song && song->playing ? 1 : 0;
    f.scrollTick = v->scrollTick;
    f.pointsPerTick = v->zoom;
    f.playTick = f.playing ? v->playTick : kNoPlayTick;
    if (song) {
        f.loopStart = song->loopStart;
        f.loopEnd = song->loopEnd;
        f.loopOn = song->loopOn && song->loopStart < song->loopEnd;
        f.playSerial = song->playSerial;
        f.keepSerial = song->keepSerial;
    }
    f.timelineX = v->paneKind == kPaneTracks ? gutterWidth(v) : v->headerWidth;
    f.scrollY = v->scrollY;
    f.width = v->width;
    f.height = v->height + (v->askBarHeight > 0 ? v->askBarHeight : 0);
    f.requestSerial = v->requestKind ? v->requestSerial : 0;
    f.requestKind = v->requestKind;
    f.requestArgument = v->requestArgument;
    f.requestValue = v->requestValue;
    f.requestText = v->requestText;
    f.tooltipText = "";
    f.tooltipDetail = "";
    f.caretY += shift;
    (void)now;
    v->redraw = 0;
    if (v->document) v->seenRevision = v->document->revision;
    if (song) {
        v->seenChange = song->changeCounter;
        v->seenChange2 = song->changeCounter2;
        v->seenProposals = song->proposalCounter;
    }
    return &f;
}

}  // namespace kv
