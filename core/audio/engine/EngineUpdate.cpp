#include <atomic>

#include "core/audio/engine/AudioEngine.h"
#include "core/model/Document.h"

// Keeps an engine in step with its song, once per drawn frame on the UI
// thread: frees what the audio thread handed back, then rebuilds the
// performance when anything it is built from changed. Never blocks.

namespace kv {

void AudioEngine::update() {
    ReleaseItem item;
    while (releases.pop(&item)) disposeRelease(item);

    options.realTime = offline ? 0 : 1;
    options.midiDeviceInfo = engineMidiDeviceInfo;
    const uint64_t hash = performanceFingerprint(document, &options);
    if (hash == performanceHash && performanceCount != 0) {
        updateGraphs();
        return;
    }
    performanceHash = hash;
    updateKitPlayers();
    ++performanceCount;
    Performance* built = buildPerformance(document, allocator, performanceCount, &options);
    // Who owns each graph slot: the first track on a channel, the master, the buses in order.
    for (auto& o : graphOwners) o = -1;
    graphKitFlags = 0;
    if (built) {
        for (uint32_t i = built->tracks.count; i-- > 0;) {
            const TrackPlay& t = built->tracks.data[i];
            if (t.channel >= kEngineChannels) continue;
            graphOwners[t.channel] = t.trackId;
            const Track* row = document->trackById(uint32_t(t.trackId));
            const bool kit = row && recordedPickupKit(*row);
            graphKitFlags = kit ? graphKitFlags | 1u << t.channel : graphKitFlags & ~(1u << t.channel);
        }
        graphOwners[16] = 0;
        for (uint32_t b = 0; b < built->busCount && b < kBusMeters; ++b) graphOwners[17 + b] = built->buses[b].busId;
    }
    updateGraphs();
    makeRecordingStretchers(built);
    // A performance the audio thread never took is freed here, never lost.
    Performance::free(mailbox.exchange(built, std::memory_order_acq_rel));
}

}  // namespace kv
