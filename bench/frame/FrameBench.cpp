// One frame of a 40-track arrangement with a menu open: with the layer cache
// warm (the usual frame: playback and scrolling move, nothing is redrawn) and
// cold (every cached layer drawn again, as after a change of the whole view).
#include <benchmark/benchmark.h>

#include "core/ui/frame/FrameTesting.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"
#include "core/ui/layout/PaneKinds.h"
#include "core/ui/tray/Tray.h"
#include "core/ui/widgets/MenuItems.h"

namespace {

const kv::MenuItem kMenu[] = {
    {1, 0, kv::kMenuEnabled, "Cut\tCtrl+X"},          {2, 0, kv::kMenuEnabled, "Copy\tCtrl+C"},
    {3, 0, kv::kMenuEnabled, "Paste\tCtrl+V"},        {0, 0, kv::kMenuSeparator, ""},
    {4, 0, kv::kMenuEnabled | kv::kMenuChecked, "Snap to Grid"}, {5, 0, kv::kMenuHeading | kv::kMenuEnabled, "Grid"},
    {6, 1, kv::kMenuEnabled, "1/8"},                  {7, 0, kv::kMenuEnabled, "Dead Note\tX"},
    {8, 0, 0, "Split Clip"},                          {9, 0, kv::kMenuEnabled, "Delete\tDel"},
};

struct Window {
    kv::TestDocument doc;
    kv::BusySong busy;
    kv::SongUiState song = {};
    kv::KVView view;
    Window() {
        kv::makeBusySong(&doc.d, 40, &busy);
        kv::initSongView(&view, &doc.d, nullptr, &song, nullptr, nullptr);
        view.paneKind = kv::kPaneArrangement;
        kv::KVView::resize(&view, 1920, 1080);
        view.menuOpen = 1;
        view.menuItems = kMenu;
        view.menuCount = sizeof kMenu / sizeof kMenu[0];
        view.menuX = 400;
        view.menuY = 300;
        song.playing = 1;
    }
    ~Window() { kv::KVView::close(&view); }
};

template <class W>
void warmFrames(benchmark::State& state, W& w) {
    double now = 1;
    kv::drawFrame(&w.view, now);
    for (auto _ : state) {
        now += 1.0 / 120;
        w.view.scrollTarget += 3;
        benchmark::DoNotOptimize(kv::drawFrame(&w.view, now));
    }
}

template <class W>
void coldFrames(benchmark::State& state, W& w) {
    double now = 1;
    for (auto _ : state) {
        now += 1.0 / 120;
        // A new base key each frame: every cached layer is drawn again.
        ++w.view.noteNames;
        benchmark::DoNotOptimize(kv::drawFrame(&w.view, now));
    }
}

void BM_FrameWarmCache(benchmark::State& state) {
    Window w;
    warmFrames(state, w);
}
BENCHMARK(BM_FrameWarmCache)->Unit(benchmark::kMicrosecond);

void BM_FrameColdCache(benchmark::State& state) {
    Window w;
    coldFrames(state, w);
}
BENCHMARK(BM_FrameColdCache)->Unit(benchmark::kMicrosecond);

// The same song on a touched tablet's Editor: the tools tray open at the
// bottom with the keypad in front, the tuner and a selected note's cards in
// its tabs, and the tray's menu open.
struct TrayWindow {
    kv::TestDocument doc;
    kv::BusySong busy;
    kv::SongUiState song = {};
    kv::KVView view;
    uint64_t selected;
    TrayWindow() {
        kv::makeBusySong(&doc.d, 40, &busy);
        kv::initSongView(&view, &doc.d, nullptr, &song, nullptr, nullptr);
        view.paneKind = kv::kPaneTracks;
        view.layoutClass = kv::kLayoutTablet;
        view.touchMode = 2;
        kv::KVView::resize(&view, 1366, 1024);
        view.keypadOpen = 1;
        view.tunerShown = 1;
        view.trayFront = kv::kToolKeypad;
        selected = kv::putFrettedNote(&doc.d, busy.clips[0][0], 120, 1, 2);
        song.selectedEntities = &selected;
        song.selectedEntityCount = 1;
        kv::KVView::trayMenu(&view, 900, 600, 0, 0);
        song.playing = 1;
    }
    ~TrayWindow() { kv::KVView::close(&view); }
};

void BM_FrameWithTrayWarmCache(benchmark::State& state) {
    TrayWindow w;
    warmFrames(state, w);
    state.counters["trayCommands"] = double(w.view.lists[kv::kListTray].count);
    state.counters["menuItems"] = double(w.view.menuCount);
}
BENCHMARK(BM_FrameWithTrayWarmCache)->Unit(benchmark::kMicrosecond);

void BM_FrameWithTrayColdCache(benchmark::State& state) {
    TrayWindow w;
    coldFrames(state, w);
}
BENCHMARK(BM_FrameWithTrayColdCache)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
