#pragma once

#include "core/audio/dsp/Convolver.h"
#include "core/audio/effects/Biquad.h"
#include "core/audio/effects/Processor.h"

namespace kv {

struct ImpulseRecord;

// Convolves up to two channels with one impulse response of the song's bank,
// resampled to the engine rate, cut at two seconds and scaled to unit energy,
// then low cut, high cut, dry/wet mix and level. Without a response it passes
// its input through unchanged.
struct ImpulseDevice {
    Processor header;
    float impulseId;
    float level;    // dB
    float lowCut;   // Hz
    float highCut;  // Hz
    float mix;      // %
    Convolver convolvers[2];
    uint8_t ready;  // both convolvers hold the response
    Biquad highPass[2];
    Biquad lowPass[2];
    float gain;
    float wet;
    float dry;

    static constexpr uint32_t kPiece = 128;

    // params: impulse, level, low cut, high cut, mix (null: the defaults),
    // made safe by the kind table; entry may be null.
    static Processor* create(Allocator* allocator, double sampleRate, const float* params,
                             const ImpulseRecord* entry);
    // Never allocates, locks or waits.
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
};

}  // namespace kv
