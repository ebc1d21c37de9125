#include <cstddef>
#include <cstring>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/instruments/clip/ClipPlayer.h"

// The audio clips of the performance reach the clip player as they are: the
// performance's clip record and the player's have one layout.

namespace kv {

static_assert(sizeof(Clip) == sizeof(AudioClipPlay));
static_assert(offsetof(Clip, samples) == offsetof(AudioClipPlay, samples) &&
              offsetof(Clip, frameCount) == offsetof(AudioClipPlay, frames) &&
              offsetof(Clip, framesPerSecond) == offsetof(AudioClipPlay, sampleRate) &&
              offsetof(Clip, start) == offsetof(AudioClipPlay, startSeconds) &&
              offsetof(Clip, end) == offsetof(AudioClipPlay, endSeconds) &&
              offsetof(Clip, offset) == offsetof(AudioClipPlay, sourceOffset) &&
              offsetof(Clip, fadeIn) == offsetof(AudioClipPlay, fadeInSeconds) &&
              offsetof(Clip, fadeOut) == offsetof(AudioClipPlay, fadeOutSeconds) &&
              offsetof(Clip, gain) == offsetof(AudioClipPlay, gain) &&
              offsetof(Clip, channel) == offsetof(AudioClipPlay, channel));

// Audio thread: never allocates, locks or waits.
void AudioEngine::setClipTime(double seconds, bool inTransport) {
    ClipPlayer* p = clipPlayer;
    if (!p) return;
    const Performance* perf = performance;
    p->clips = perf ? reinterpret_cast<const Clip*>(perf->audioClips.data) : nullptr;
    p->clipCount = perf ? perf->audioClips.count : 0;
    p->time = seconds;
    p->step = secondsPerFrame;
    p->playing = inTransport && perf;
    p->sampleRate = sampleRate;
    p->loopStart = loopStart;
    p->loopEnd = loopEnd;
    p->loopActive = loopOn;
}

void AudioEngine::clipLoopFade(double wrapped, double from) {
    fadeFramesLeft = fadeFrames;  // the recordings' cross-fade from the old position
    fadeFromPosition = from;
    if (!clipPlayer) return;
    clipPlayer->jumpPosition = wrapped;
    clipPlayer->jumpOldPosition = from;
    clipPlayer->jumpLength = double(fadeFrames) * playSpeed / sampleRate;
}

void AudioEngine::restartClips() {
    for (RecordingStream& s : recordingStreams) s.active = 0;
    fadeFramesLeft = 0;
    if (!clipPlayer) return;
    std::memset(clipPlayer->primed, 0, sizeof clipPlayer->primed);
    clipPlayer->jumpLength = 0.0;
}

}  // namespace kv
