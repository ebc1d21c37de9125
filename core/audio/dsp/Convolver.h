#pragma once

#include <cstdint>

#include "core/audio/dsp/Fft.h"
#include "core/base/Allocator.h"

namespace kv {

// Uniformly partitioned overlap-save over 1,024-sample blocks for the part of a
// response from `from` on. From 8,192 on, the spectral products of four
// blocks' outputs are made together, sharing each partition's spectrum, over
// the four blocks before they play (else one block's over the block before);
// in proportion to the samples collected, so no callback pays for all of
// them, a block of bins at a time over all partitions. Spectra are split and
// kept in banks (see ConvolverKernels.h); only bins 0..1,024 are kept, the
// others mirroring them.
struct TailConvolver {
    static constexpr uint32_t kBlock = 1024;
    static constexpr uint32_t kBins = kBlock + 1;
    static constexpr uint32_t kBinBlocks = (kBins + 7) / 8;
    static constexpr uint32_t kSpectrum = 16 * kBinBlocks;  // floats of one split spectrum

    Allocator* allocator;
    Fft fft;                  // 2,048 points
    Fft half;                 // 1,024 points: the real transforms through it
    uint32_t firstPartition;  // from / kBlock
    uint32_t partitions;
    uint32_t ringSize;        // firstPartition + partitions
    float* spectra;           // a bank of partitions spectra
    float* ring;              // a bank of ringSize spectra, older inputs at higher slots
    uint32_t newest;
    float* work;              // 2 x kBlock real points
    float* accumulator;       // two sets of four sums, kSpectrum each
    float* history;           // previous block, current block
    float* output;            // kBlock
    uint32_t fill;
    uint32_t accumulated;     // blocks of bins summed in this window
    uint32_t windowBlock;     // blocks of the window complete: 0..3, or 0
    uint32_t summing;         // the set being summed; the other one plays

    // False (nothing kept) when `from` lies at or past the end or memory ran out.
    bool init(Allocator* a, const float* response, uint32_t count, uint32_t from);
    // Adds the tail's contribution for dry[0..n) onto out. Never allocates, locks or waits.
    void process(const float* dry, float* out, uint32_t n);
    void free();
};

// Zero-latency convolution of one mono channel with a response of any length:
// a direct head (samples 0..127), 128-sample partitions up to sample 8,191
// and a 1,024-sample tail after that. The partitions' spectra (bins 0..128)
// are kept in banks like the tail's.
struct Convolver {
    static constexpr uint32_t kHead = 128;
    static constexpr uint32_t kTailFrom = 8192;
    static constexpr uint32_t kBinBlocks = (kHead + 1 + 7) / 8;
    static constexpr uint32_t kSpectrum = 16 * kBinBlocks;  // floats of one split spectrum (bins 0..128)

    Allocator* allocator;
    Fft fft;                   // 256 points, only with partitions
    Fft half;                  // 128 points: the real transforms through it
    uint32_t length;
    uint32_t partitions;       // allocated
    uint32_t partitionsUsed;
    float headTaps[kHead];     // reversed
    float headHistory[2 * kHead];
    uint32_t headPosition;
    float* spectra;            // a bank of partitions spectra
    float* ring;               // a bank of partitions spectra, older inputs at higher slots
    uint32_t newest;
    float* work;               // 256 real points, then the sums
    uint32_t phase;            // blocks since the last sweep over all partitions, 0..3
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
