#pragma once

#include <cstdint>

#include "core/audio/dsp/Fft.h"
#include "core/base/Allocator.h"

namespace kv {

// Uniformly partitioned overlap-save over 1,024-sample blocks for the part of a
// response from `from` on. Its spectral products are spread over each block in
// proportion to the samples collected, so no callback pays for all of them.
struct TailConvolver {
    static constexpr uint32_t kBlock = 1024;
    static constexpr uint32_t kBins = kBlock + 1;

    Allocator* allocator;
    Fft fft;                  // 2,048 points
    uint32_t firstPartition;  // from / kBlock
    uint32_t partitions;
    uint32_t ringSize;        // firstPartition + partitions
    float* spectra;           // partitions x kBins complex
    float* ring;              // ringSize x kBins complex
    uint32_t newest;
    float* work;              // 2 x kBlock complex
    float* accumulator;       // kBins complex
    float* history;           // previous block, current block
    float* output;            // kBlock
    uint32_t fill;
    uint32_t accumulated;

    // False (nothing kept) when `from` lies at or past the end or memory ran out.
    bool init(Allocator* a, const float* response, uint32_t count, uint32_t from);
    // Adds the tail's contribution for dry[0..n) onto out. Never allocates, locks or waits.
    void process(const float* dry, float* out, uint32_t n);
    void free();
};

// Zero-latency convolution of one mono channel with a response of any length:
// a direct head (samples 0..127), 128-sample partitions up to sample 8,191
// and a 1,024-sample tail after that.
struct Convolver {
    static constexpr uint32_t kHead = 128;
    static constexpr uint32_t kTailFrom = 8192;

    Allocator* allocator;
    Fft fft;                   // 256 points, only with partitions
    uint32_t length;
    uint32_t partitions;       // allocated
    uint32_t partitionsUsed;
    float headTaps[kHead];     // reversed
    float headHistory[2 * kHead];
    uint32_t headPosition;
    float* spectra;            // partitions x 256 complex
    float* ring;               // partitions x 256 complex
    uint32_t newest;
    float* work;               // 256 complex
    float* window;             // previous block, current block
    float* output;             // kHead
    uint32_t blockPosition;
    TailConvolver* tail;

    // Sized for a response of responseLength samples, without a tail.
    bool init(Allocator* a, uint32_t responseLength);
    // Loads up to partitions x 128 + 128 samples; the state and the tail run on.
    void setImpulse(const float* response, uint32_t count);
    // init, setImpulse and, from 8,193 samples on, the tail.
    bool initWithImpulse(Allocator* a, const float* response, uint32_t count);
    // Replaces samples[0..n) by the convolution. Never allocates, locks or waits.
    void process(float* samples, uint32_t n);
    void reset();
    void free();
};

}  // namespace kv
