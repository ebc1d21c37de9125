#include <atomic>
#include <cstring>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/input/LiveInput.h"
#include "core/audio/instruments/clip/ClipPlayer.h"

// The live audio input heard on a track: each piece of the mix reads the
// next frames of the input's history and the clip player plays them on the
// track's channel, so they pass through its graph, mix and sends as any
// channel does. Audio thread: never allocates, locks or waits.

namespace kv {

namespace {

// How far the reading may fall behind the capture before it starts again
// near the newest frames, and how far behind it then starts.
constexpr uint64_t kLiveLagBlocks = 4;
constexpr uint64_t kLiveLagSlack = 2048;
constexpr uint64_t kLiveRestartMargin = 256;

// The channel of the first track entry with that id; none when the
// performance has no such track.
bool channelOfTrack(const Performance* p, uint16_t trackId, uint8_t* channel) {
    if (!p) return false;
    for (uint32_t i = 0; i < p->tracks.count; ++i) {
        const TrackPlay& t = p->tracks.data[i];
        if (t.trackId != int32_t(trackId)) continue;
        if (t.channel >= kEngineChannels) return false;
        *channel = t.channel;
        return true;
    }
    return false;
}

}  // namespace

void AudioEngine::readLiveInput(uint32_t n) {
    if (clipPlayer) {
        clipPlayer->liveInput = nullptr;
        clipPlayer->liveMask = 0;
    }
    if (liveInputTrack == 0 || offline || !liveInputBuffer || n == 0 || n > blockSize) return;
    const LiveInput* input = liveInput();
    const uint64_t w = input->framesWritten.load(std::memory_order_acquire);
    if (w < liveInputReadFrame || w - liveInputReadFrame > kLiveLagBlocks * n + kLiveLagSlack) {
        const uint64_t behind = n + kLiveRestartMargin;
        liveInputReadFrame = w > behind ? w - behind : 0;
    }
    const uint32_t got = input->readMonoSince(liveInputReadFrame, liveInputBuffer, n, nullptr);
    if (got < n) std::memset(liveInputBuffer + got, 0, (n - got) * sizeof(float));
    liveInputReadFrame += got;
    uint8_t channel;
    if (!clipPlayer || !channelOfTrack(performance, liveInputTrack, &channel)) return;
    clipPlayer->liveInput = liveInputBuffer;
    clipPlayer->liveMask = uint16_t(1u << channel);
}

}  // namespace kv
