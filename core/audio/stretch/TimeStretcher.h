#pragma once

#include <cstdint>
#include <random>

#include "core/audio/stretch/Stft.h"
#include "core/base/Allocator.h"

namespace kv {

struct StretchComplex {
    float re, im;
};

// One channel's band: the newest input, the input one interval earlier and
// the output (between blocks the last output, during a block the prediction).
struct StretchBand {
    StretchComplex input;
    StretchComplex previousInput;
    StretchComplex output;
    float energy;  // |input|^2
};

struct BandPrediction {
    float energy;          // what the output band is to have
    StretchComplex input;  // the input interpolated at the mapped position
};

// The fractional input band feeding an output band, and its slope.
struct MapPoint {
    float inputBin;
    float gradient;
};

struct SpectralPeak {
    float inputBin;   // energy centroid, in input bands
    float outputBin;  // where it lands after the pitch factor
};

// Where the current block stands; samplesSinceBlock all bits set = none started.
struct BlockProgress {
    uint64_t samplesSinceBlock;
    uint64_t stepCount;
    uint64_t step;
    bool newSpectrum;
    bool reanalysePrevious;
    bool frequenciesMapped;
    float timeFactor;
};

// Changes the speed and the pitch of a two-channel float stream independently.
// Each process call consumes some input and writes some output; their ratio is
// the speed. Blocks of 0.12 s every 0.03 s; the work of a block is spread over
// the output samples of its interval. One thread at a time.
struct TimeStretcher {
    static constexpr int32_t kChannels = 2;

    Allocator* allocator;
    BlockProgress progress;
    uint64_t silentSamples;
    bool silenceFresh;
    float frequencyFactor;
    Stft stft;
    StftInputState inputStash;
    StftOutputState outputStash;
    float* feed;      // block + interval
    float* preRoll;   // channels x outputLatency
    int32_t channels;
    int32_t bands;
    int32_t previousInputOffset;
    bool didSeek;
    float seekTimeFactor;
    StretchBand* bandRecords;    // channels x bands
    SpectralPeak* peaks;         // room for bands / 2
    uint32_t peakCount;
    float* energy;               // bands, summed over channels
    float* smoothedEnergy;       // bands
    MapPoint* frequencyMap;      // bands
    BandPrediction* predictions; // channels x bands
    StretchComplex* bandTurns;   // bands: the phase a band's centre gains in one interval
    std::mt19937 random;
    uint64_t spectralSteps;
    float smoothingCarry;
    double lastSemitones;
    uint64_t block;
    uint64_t interval;
    // The inputs of the running process call and how far they are in the ring.
    const float* const* callInputs;
    int32_t copied;

    void setPitchSemitones(double semitones);
    int32_t inputLatency() const;
    int32_t outputLatency() const;
    int32_t seekLength() const;
    int32_t outputSeekLength(double playbackRate) const;

    // These never allocate, lock or wait.
    void seek(const float* const* inputs, int32_t inputSamples, double playbackRate);
    void outputSeek(const float* const* inputs, int32_t inputLength);
    void process(const float* const* inputs, int32_t inputSamples, float* const* outputs, int32_t outputSamples);
    void reset();

    void configure(int32_t channelCount, uint64_t blockLength, uint64_t hop);
    void feedInput(int32_t toIndex);
    void blockStep(uint64_t step);
    void startBlock(int32_t outputIndex, int32_t inputSamples, int32_t outputSamples);
    void spectralStep(uint64_t step);
    void smoothBandEnergy(uint64_t pass, float smoothingBins);
    void collectPeaks();
    void buildFrequencyMap();
    void buildBandTurns();
    void rotateBands(int32_t channel);
    StretchComplex turnAt(float x) const;
    float peakFromPhase(int32_t top, float fallback) const;
    void predictChannel(int32_t channel);
    void predictChunk(uint32_t chunk);
    void zeroBandRecords();
};

// Builds, configures and primes a stretcher; out of memory is fatal.
TimeStretcher* createTimeStretcher(double sampleRate, Allocator* allocator = nullptr);
void destroyTimeStretcher(TimeStretcher* stretcher);

}  // namespace kv
