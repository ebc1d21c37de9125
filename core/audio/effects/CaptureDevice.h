#pragma once

#include <cstdint>

#include "core/audio/effects/Processor.h"
#include "core/audio/nam/NamModel.h"

namespace kv {

struct NamRunner;

constexpr uint32_t kCaptureParams = 5;  // capture, input, output, calibrate, quality

// Plays an amp capture between an input and an output gain, or, when the
// capture cannot play here, the built-in amp preset that stands in for it.
// Without either it passes its input through unchanged.
struct CaptureDevice {
    Processor header;
    float params[kCaptureParams];
    NamRunner* runners[2];
    uint32_t runnerCount;  // 0: the capture does not play
    Processor* standInAmp;
    NamModelInfo info;
    uint8_t hasInfo;
    float inputGain, outputGain;          // targets
    float lastInputGain, lastOutputGain;  // reached at the end of the last block

    // params: the node's five values (null: the defaults). The model plays
    // only while captures are on; channels 0 counts as 1; blockSize 0 is
    // 4096. standIn 0..7 names the voicing played without a model.
    static Processor* create(Allocator* allocator, double sampleRate, const float* params, const NamModel* model,
                             const NamModelInfo* info, uint32_t standIn, uint32_t channels, uint32_t blockSize,
                             bool light);
    // Never allocates, locks or waits.
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
};

}  // namespace kv
