#pragma once

#include "core/audio/effects/Biquad.h"
#include "core/audio/effects/Processor.h"
#include "core/audio/effects/WowRing.h"

namespace kv {

// Wow and flutter, a biased tanh saturation whose lows a crossover can keep
// clean, a tone low-pass and a dry/wet mix. Latency 0. process never
// allocates, locks or waits (the rings live in the object).
struct Tape {
    Processor header;
    float params[6];  // drive dB, wow %, flutter %, tone Hz, lows Hz, mix %
    Smoothed drive, wow, flutter, mix;  // dB and fractions
    float phaseWow1, phaseWow2, phaseFlutter;
    WowRings rings;
    Biquad tone[2];
    bool toneActive;
    Biquad lowPasses[2][2], highPasses[2][2];
    bool splitActive;
    float tanhBias;  // the shaper's output at silence

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
};

// Wow, a tone low-pass, random crackle and band-limited hiss; the noises
// only while the song plays (or with no transport). process never
// allocates, locks or waits.
struct Vinyl {
    Processor header;
    float params[4];  // crackle %, hiss %, wow %, tone Hz
    Smoothed wow;
    float phase;
    WowRings rings;
    Biquad tone[2];
    bool toneActive;
    uint32_t random;
    float hissA[2], hissB[2];
    float clickAmplitude, clickGains[2], clickState[2];

    static constexpr uint32_t kSeed = 0x5EED1E55u;

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
};

// The tone low-pass of both (divisor 1.2 for the tape, 1.4 for the vinyl):
// off at 19999 Hz and up or from 0.45 x rate, then flat with cleared states.
void designMediaTone(Biquad tone[2], bool* active, float hz, double rate, double divisor);

}  // namespace kv
