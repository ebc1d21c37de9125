#pragma once

#include "core/audio/effects/Biquad.h"
#include "core/audio/effects/Processor.h"

namespace kv {

// The three dynamics processors; each reports its gain reduction for the
// meters. Latency 0. process, keyNote and reduction never allocate, lock or
// wait.

// Stereo-linked peak compressor with a 6 dB soft knee, makeup gain and a
// ceiling limiter.
struct BusCompressor {
    Processor header;
    float params[6];  // threshold dB, ratio, attack ms, release ms, makeup dB, ceiling dB
    float threshold, slope, makeupGain, ceiling;
    float attack, release, limiterRelease;
    float reductionDb;
    float limiterGain;

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
    static float reduction(void* self);
};

// A note on the key track restarts it (Duck and DynamicEq).
struct KeyTrigger {
    float velocityScale;
    uint32_t framesSince;
    uint8_t active;
};

// Whether the note passes (key track, and a kick unless every note counts);
// a passing note restarts the trigger.
bool keyTriggerNote(KeyTrigger* t, float key, float notes, uint32_t track, uint8_t piece, float velocity);

// Lowers the level for a moment at each note of the key track.
struct Duck {
    Processor header;
    float params[6];  // key, notes, depth %, attack ms, hold ms, release ms
    float gain;
    KeyTrigger trigger;

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
    static float reduction(void* self);
    static void keyNote(void* self, uint32_t track, uint8_t piece, float velocity);
};

// One band (low shelf or bell) whose cut follows key-track notes or the
// level of its own input within the band.
struct DynamicEq {
    Processor header;
    float params[9];  // key, notes, shape, freq Hz, q, threshold dB, range dB, attack ms, release ms
    Biquad eq[2];
    Biquad detectors[2][2];
    float envelope;
    float gainDb;     // 0 or below
    float appliedDb;  // the gain the EQ coefficients were made for
    uint32_t frameCounter;
    KeyTrigger trigger;

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
    static float reduction(void* self);
    static void keyNote(void* self, uint32_t track, uint8_t piece, float velocity);
    static void designDetector(DynamicEq* d);
    static void designEq(DynamicEq* d, float gainDb);
};

}  // namespace kv
