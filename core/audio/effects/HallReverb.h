#pragma once

#include "core/audio/effects/DelayLine.h"
#include "core/audio/effects/Processor.h"

namespace kv {

// Long hall: per-channel predelay and four diffusers, an eight-line network
// with four slowly modulated lines, damping, a gentle low cut and an
// optional octave-up shimmer fed back into the network. Rests once its input
// has been silent for longer than its tail. Latency 0. process never
// allocates, locks or waits.
struct HallReverb {
    Processor header;
    float params[8];  // decay s, size %, predelay ms, damping Hz, modulation %, shimmer %, mix %, dry
    float* block;
    uint32_t blockCount;
    DelayLine network[8];
    DelayLine diffusers[2][4];
    DelayLine predelay[2];
    DelayLine shimmerLine;
    float delays[8];     // samples, not rounded
    float loopGains[8];
    float dampingCoefficient;
    float lfoPhases[4];
    float damping[8];
    float shimmerRamp;
    float shimmerState;
    float lowCut[2];
    uint32_t silentFrames;

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
    static void updateNetwork(HallReverb* h);
};

}  // namespace kv
