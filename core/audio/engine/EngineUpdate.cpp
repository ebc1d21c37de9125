#include <atomic>

#include "core/audio/engine/AudioEngine.h"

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
    if (hash == performanceHash && performanceCount != 0) return;
    performanceHash = hash;
    ++performanceCount;
    Performance* built = buildPerformance(document, allocator, performanceCount, &options);
    makeRecordingStretchers(built);
    // A performance the audio thread never took is freed here, never lost.
    Performance::free(mailbox.exchange(built, std::memory_order_acq_rel));
}

}  // namespace kv
