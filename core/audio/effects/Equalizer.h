#pragma once

#include "core/audio/effects/Biquad.h"
#include "core/audio/effects/Processor.h"

namespace kv {

// Six-band equalizer: low cut, low shelf, two peaking mids, high shelf and
// high cut, in series on each of up to two channels. Latency 0.
struct Equalizer {
    Processor header;
    // lowcut, lowfreq, lowgain, mid1freq, mid1gain, mid1q, mid2freq,
    // mid2gain, mid2q, highfreq, highgain, highcut
    float params[12];
    Biquad bands[2][6];

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
    // The six band coefficients for made-safe values (state words cleared).
    static void design(const float params[12], double sampleRate, Biquad out[6]);
};

// The magnitude response in dB of the equalizer with these values at hz,
// for drawing its curve.
float eqResponseDb(const float* params, float hz, double sampleRate);

}  // namespace kv
