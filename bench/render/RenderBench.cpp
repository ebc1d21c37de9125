// Drawing a busy 1920 x 1080 arrangement frame (40 track rows of clips,
// notes and text) on the headless context: with the layer cache warm (the
// playhead and scroll move, nothing is rebuilt) and cold (every layer rebuilt
// and uploaded). Each frame ends with glFinish, so the rasteriser's work is in
// the time.
#include <benchmark/benchmark.h>

#include "core/ui/frame/FrameTesting.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"
#include "core/ui/layout/PaneKinds.h"
#include "platform/linux/render/Gl.h"
#include "platform/linux/render/GpuContext.h"
#include "platform/linux/render/PlaceholderGlyphs.h"
#include "platform/linux/render/Renderer.h"

namespace {

struct Scene {
    kv::GpuContext context = {};
    bool made = false;
    kv::PlaceholderGlyphs glyphs;
    kv::GlyphSource source;
    kv::Renderer renderer;
    kv::TestDocument doc;
    kv::BusySong busy;
    kv::SongUiState song = {};
    kv::KVView view;
    kv::TextMeasure measure;
    const kv::ViewFrame* frame = nullptr;

    Scene() {
        char why[256];
        made = kv::makeHeadlessContext(&context, false, why, sizeof why);
        kv::initPlaceholderGlyphs(&glyphs, nullptr);
        source = kv::placeholderGlyphSource(&glyphs);
        measure = kv::placeholderMeasure(&glyphs);
        renderer.construct(nullptr);
        if (made) made = renderer.init(&source);
        kv::makeBusySong(&doc.d, 40, &busy);
        kv::initSongView(&view, &doc.d, nullptr, &song, &measure, nullptr);
        view.paneKind = kv::kPaneArrangement;
        kv::KVView::resize(&view, 1920, 1080);
        song.playing = 1;
        frame = kv::drawFrame(&view, 1.0);
        if (made) made = renderer.beginOffscreen(1920, 1080, frame->clearColour);
    }
    ~Scene() {
        kv::KVView::close(&view);
        if (made) renderer.destroy();
        kv::freePlaceholderGlyphs(&glyphs);
        kv::destroyHeadlessContext(&context);
    }
    void draw(const kv::ViewFrame& f) {
        renderer.beginFrame(renderer.offscreenFramebuffer, 1920, 1080, f.clearColour);
        renderer.drawFrame(f, 0, 0, 1.0f, 1);
        glFinish();
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_RenderWarm(benchmark::State& state) {
    Scene& s = scene();
    if (!s.made) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    kv::ViewFrame f = *s.frame;
    s.draw(f);
    const uint64_t uploads = s.renderer.stats.instanceUploads;
    const uint64_t hidden = s.renderer.stats.instancesSkipped;
    const uint64_t filled = s.renderer.stats.instancesFilled;
    const uint64_t outside = s.renderer.stats.layersOutside;
    for (auto _ : state) {
        f.playTick += 8;
        f.scrollTick += 4;
        s.draw(f);
    }
    state.counters["layers"] = double(f.layerCount);
    state.counters["uploads/frame"] =
        double(s.renderer.stats.instanceUploads - uploads) / double(state.iterations());
    // Shapes left out because solid shapes of their layer hide them.
    state.counters["hidden/frame"] =
        double(s.renderer.stats.instancesSkipped - hidden) / double(state.iterations());
    // Large solid rectangles drawn by the fill program, without blending.
    state.counters["filled/frame"] =
        double(s.renderer.stats.instancesFilled - filled) / double(state.iterations());
    // Layers left out: every shape of theirs lies outside their clip.
    state.counters["outside/frame"] =
        double(s.renderer.stats.layersOutside - outside) / double(state.iterations());
}

void BM_RenderCold(benchmark::State& state) {
    Scene& s = scene();
    if (!s.made) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    kv::ViewFrame f = *s.frame;
    uint64_t instances = 0;
    for (auto _ : state) {
        s.renderer.forgetView(1);
        const uint64_t bytes = s.renderer.stats.instanceBytes;
        s.draw(f);
        instances = (s.renderer.stats.instanceBytes - bytes) / sizeof(kv::Instance);
    }
    state.counters["instances"] = double(instances);
}

}  // namespace

BENCHMARK(BM_RenderWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderCold)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
