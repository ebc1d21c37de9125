#pragma once

#include <cstdint>

#include "core/audio/stretch/HalfBinFft.h"
#include "core/base/Allocator.h"

namespace kv {

// What the stretcher copies and exchanges as a whole: the input history.
struct StftInputState {
    uint64_t inputWrite;
    float* ring;  // channels x ringLength
};

// The output under construction: per position the sum of the synthesised
// blocks and the sum of the window products that divides it.
struct StftOutputState {
    uint64_t outputRead;
    float* ring;      // channels x block
    float* products;  // block, each at least 1e-30
};

// Short-time Fourier frames: an input ring per channel, analysis of a
// windowed block at a chosen distance into the past, synthesis by adding a
// windowed block into an output ring normalised by the summed window products.
struct Stft {
    Allocator* allocator;
    HalfBinFft fft;
    uint64_t analysisChannels;
    uint64_t synthesisChannels;
    uint64_t ringLength;
    uint64_t block;
    uint64_t fftSize;
    uint64_t bands;
    uint64_t interval;
    StftInputState in;
    StftOutputState out;
    float* spectra;  // max channels x bands interleaved complex
    float* analysisWindow;
    float* synthesisWindow;
    uint64_t analysisOffset;
    uint64_t synthesisOffset;
    float* frame;  // max(N, block)

    // The transform size for a block: a power of two times 1, 3 or 5, at least the block.
    static uint64_t fftSizeFor(uint64_t block);

    void configure(Allocator* a, uint64_t analysis, uint64_t synthesis, uint64_t blockLength,
                   uint64_t extraInputHistory);
    void free();
    void setWindow(uint64_t hop);
    void reset(float productWeight);

    // Never allocate, lock or wait.
    void writeInput(uint64_t channel, const float* samples, uint64_t n);
    void advanceInput(uint64_t n);
    void analyseChannel(uint64_t channel, uint64_t samplesInPast);
    void synthesiseChannel(uint64_t channel);
    float readOutput(uint64_t channel) const {
        return out.ring[channel * block + out.outputRead] / out.products[out.outputRead];
    }
    void advanceOutput(uint64_t n);
    void addWindowProducts();
};

}  // namespace kv
