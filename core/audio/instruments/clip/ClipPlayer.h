#pragma once

// Plays the song's audio clips as the engine's instrument in place 7: each
// block the engine hands it the performance's clips, the song time, the song
// time per output frame and the transport state, and it sums the clips of
// each of its 16 channels with clip gain and fades, through a time-stretcher
// when the speed or the audio transposition asks for one. It lives inside
// the engine record: no allocator, never destroyed through its slot.

#include <cstdint>

#include "core/audio/instruments/device/InstrumentDevice.h"

namespace kv {

constexpr uint32_t kClipMaxFrames = 4096;
constexpr uint32_t kClipMaxActive = 64;

// One clip of the compiled performance.
struct Clip {
    const float* samples;  // interleaved stereo frames
    uint64_t frameCount;
    double framesPerSecond;  // per song second
    double start, end;       // on the time line, seconds
    double offset;           // into the samples, seconds
    double fadeIn, fadeOut;  // seconds
    float gain;
    uint8_t channel;
};

// The time-stretcher operations the stretched path needs, over one opaque
// stretcher per channel.
struct ClipStretchOps {
    void (*setTranspose)(void* stretcher, double semitones);
    uint32_t (*outputSeekLength)(void* stretcher, double playbackRate);
    uint32_t (*seekLength)(void* stretcher);
    uint32_t (*inputLatency)(void* stretcher);
    uint32_t (*outputLatency)(void* stretcher);
    void (*outputSeek)(void* stretcher, const float* left, const float* right, uint32_t frames);
    void (*seek)(void* stretcher, const float* left, const float* right, uint32_t frames, double playbackRate);
    void (*process)(void* stretcher, const float* left, const float* right, uint32_t inputFrames, float* outLeft,
                    float* outRight, uint32_t outputFrames);
};

struct ClipPlayer {
    InstrumentDevice header;  // allocator null
    const Clip* clips;
    uint32_t clipCount;
    double time;  // song seconds at the block's first frame
    double step;  // song seconds per output frame
    bool playing;
    float gain[kInstrumentChannels];
    float pan[kInstrumentChannels];
    float peakLeft[kInstrumentChannels];
    float peakRight[kInstrumentChannels];
    uint16_t routingMask;
    float* routing[kInstrumentChannels];
    float* splitLeft[kInstrumentChannels];
    float* splitRight[kInstrumentChannels];
    // Live input: one mono buffer of the block and the channels that monitor it.
    const float* liveInput;
    uint16_t liveMask;
    // Loop jump crossfade: new position h, old time line position m, length f (0 none).
    double jumpPosition, jumpOldPosition, jumpLength;
    // Stretching.
    bool stretch;
    uint16_t stretchMask;
    const ClipStretchOps* stretchOps;
    void* stretchers[kInstrumentChannels];
    float* inputLeft;
    float* inputRight;
    uint32_t inputCapacity;
    float* outputLeft;
    float* outputRight;
    double sampleRate;
    double transpose;
    double loopStart, loopEnd;
    bool loopActive;
    bool primed[kInstrumentChannels];
    double readPosition[kInstrumentChannels];
    double beforeJump[kInstrumentChannels];
    uint32_t crossfadeLeft[kInstrumentChannels];
    uint32_t active[kClipMaxActive];
    uint32_t activeCount;
    // One channel's dry signal while it is mixed.
    float left[kClipMaxFrames];
    float right[kClipMaxFrames];
};

// Clears the player and fills its header and per-channel gains.
void initClipPlayer(ClipPlayer* player);

// One channel's dry signal of n frames into left and right; answers whether
// it sounded. Never allocates.
bool clipPlayerRenderChannel(ClipPlayer* player, uint32_t channel, float* left, float* right, uint32_t n);

}  // namespace kv
