#pragma once

#include "core/audio/effects/Oversampler.h"
#include "core/audio/effects/Processor.h"

namespace kv {

// Peak clipper with a soft knee. Clips at four times the rate and adds only
// the band-limited clipping difference to the delayed driven signal, so a
// signal below the knee comes out unchanged, 31 samples late.
struct Clipper {
    Processor header;
    float params[3];  // drive dB, ceiling dB, knee %
    float driveGain;
    float ceilingGain;
    float kneeStart;
    Oversampler oversamplers[2];
    float rings[2][64];  // driven input
    uint32_t ringIndex;

    static constexpr uint32_t kLatency = 31;

    // params: drive, ceiling, knee (null: the defaults), made safe by the table.
    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
};

}  // namespace kv
