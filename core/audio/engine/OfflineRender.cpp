#include "core/audio/engine/OfflineRender.h"

#include <cmath>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/EngineSoundFont.h"
#include "core/io/wav/WavWriter.h"

namespace kv {

namespace {

constexpr uint32_t kOfflineBlock = 512;
constexpr float kTailSilence = 0.00001f;

}  // namespace

OfflineRenderResult renderSongToWav(Document* doc, Allocator* allocator, const OfflineRenderOptions* options,
                                    WavWriter* out) {
    const OfflineRenderOptions o = options ? *options : OfflineRenderOptions{};
    const double rate = o.sampleRate > 0.0 ? o.sampleRate : 48000.0;
    const double tail = o.tailSeconds > 0.0 ? o.tailSeconds : 10.0;
    Allocator* a = allocatorOrDefault(allocator);
    out->init(a, uint32_t(rate), o.bits);

    void* block = a->alloc(a->user, sizeof(AudioEngine), alignof(AudioEngine));
    if (!block) return kOfflineNoMemory;
    auto* engine = static_cast<AudioEngine*>(block);
    if (!engine->init(doc, a, rate, kOfflineBlock)) {
        a->free(a->user, block, sizeof(AudioEngine));
        return kOfflineNoMemory;
    }
    if (o.soundFont && !installSoundFont(engine, o.soundFont)) {
        engine->destroy();
        a->free(a->user, block, sizeof(AudioEngine));
        return kOfflineNoMemory;
    }
    for (uint32_t k = 0; k < o.kitCount && o.kits; ++k) engine->setKit(o.kits[k].kitId, o.kits[k].kit);
    engine->setOffline(true);
    engine->options.noLoopNoPlaylist = 1;  // an export plays the song once through
    engine->update();
    engine->seek(0.0);

    float samples[2 * kOfflineBlock];
    OfflineRenderResult result = kOfflineRendered;
    uint64_t frame = 0;
    uint64_t tailFrames = 0;
    const uint64_t tailLimit = uint64_t(tail * rate);
    for (;;) {
        engine->render(samples, kOfflineBlock, double(frame) / rate);
        frame += kOfflineBlock;
        // This thread is the engine's audio thread: its transport can be read directly.
        const bool ended = !engine->playing && !(engine->pendingStartTime > 0.0);
        bool silent = true;
        for (float x : samples) silent = silent && std::fabs(x) < kTailSilence;
        if (ended && silent) break;
        if (!out->writeFrames(samples, kOfflineBlock)) {
            result = kOfflineTooLong;
            break;
        }
        if (ended && ++tailFrames * kOfflineBlock >= tailLimit) break;
    }
    engine->destroy();
    a->free(a->user, block, sizeof(AudioEngine));
    if (result == kOfflineRendered) out->finish();
    return result;
}

}  // namespace kv
