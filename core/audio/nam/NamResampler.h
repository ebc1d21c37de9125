#pragma once

#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

struct NamNet;

// Runs a network trained at one rate inside a stream at another: windowed-
// sinc conversion to the model's rate, the network, and back, with a fixed
// latency. Blocks of any size up to the one given at init; the network sees
// at most ceil(modelRate x blockSize / engineRate) + 16 frames a call.
struct NamResampler {
    Allocator* allocator;
    double ratio;  // engine samples per model sample
    // Conversion up (engine to model) and down (model to engine).
    double cutUp, cutDown;    // cut-off as a fraction of the input's Nyquist frequency
    int32_t widthUp, widthDown;  // kernel half-width in input samples
    double delayUp, delayDown;   // in input samples of each conversion
    float* kernel;               // sinc x window over 0..kZeros, kTableSteps a zero crossing
    float* engineRing;
    float* modelRing;
    uint32_t engineMask, modelMask;
    uint64_t engineCount, modelCount, outCount;
    float* modelIn;
    float* modelOut;
    uint32_t maxModelFrames;
    uint32_t blockSize;
    uint32_t latency;  // engine samples, rounded

    static constexpr int32_t kZeros = 8;
    static constexpr int32_t kTableSteps = 256;

    bool init(Allocator* a, double engineRate, double modelRate, uint32_t blockSize);
    // In place; false when the network refused a block (the block is then muted).
    bool process(NamNet* net, float* samples, uint32_t frames);
    void free();
};

}  // namespace kv
