#pragma once

#include "core/audio/effects/DelayLine.h"
#include "core/audio/effects/Processor.h"
#include "core/audio/effects/SyncedLfo.h"

namespace kv {

// The four effects driven by a SyncedLfo. Each reads its stored parameters
// at the start of every block; nothing is smoothed. Latency 0. process never
// allocates, locks or waits.

// All-pass cascade (4, 6, 8 or 12 stages) swept around a centre, with
// feedback; the right channel's sweep is offset by the stereo amount.
struct Phaser {
    Processor header;
    float params[8];  // rate Hz, sync, depth %, center Hz, feedback %, stages, stereo %, mix %
    SyncedLfo lfo;
    float allpass[2][12];
    float feedbackSample[2];

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
};

// Swept short delay with saturated feedback.
struct Flanger {
    Processor header;
    float params[7];  // rate Hz, sync, depth %, delay ms, feedback %, stereo %, mix %
    SyncedLfo lfo;
    float* lineBlock;  // 2 x line length
    DelayLine lines[2];

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
};

// Level modulation, or constant-power panning of the mid in auto-pan mode.
struct Tremolo {
    Processor header;
    float params[5];  // mode, rate Hz, sync, depth %, shape
    SyncedLfo lfo;
    float smoothed;

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
};

// Resonant state-variable filter whose cutoff follows the LFO and the
// input's envelope.
struct AutoFilter {
    Processor header;
    float params[9];  // type, cutoff Hz, resonance %, drive %, depth oct, rate Hz, sync, shape, envelope %
    SyncedLfo lfo;
    float stages[2][2][2];  // channel, stage, (ic1, ic2)
    float envelope;
    float g;
    uint32_t frameCounter;

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
};

}  // namespace kv
