#pragma once

#include <cstdint>

#include "core/audio/dsp/Convolver.h"
#include "core/audio/effects/AmpCabinet.h"
#include "core/audio/effects/Biquad.h"
#include "core/audio/effects/Oversampler.h"
#include "core/audio/effects/Processor.h"

namespace kv {

constexpr uint32_t kAmpParams = 23;
constexpr uint32_t kAmpMaxStages = 4;
constexpr uint32_t kAmpGateRing = 1024;
constexpr uint32_t kAmpRibbonRing = 64;

// One row of the voicing table; entries past `stages` are unused.
struct AmpVoicing {
    uint32_t stages;
    uint32_t toneStackPreset;
    double tightHz;
    double gainLow, gainHigh;
    double stageGainDb[kAmpMaxStages];  // [0] unused
    double bias[kAmpMaxStages];
    double stageHighPassHz[kAmpMaxStages];
    double stageLowPassHz[kAmpMaxStages];
    double masterOffset;
    double sag;
    double depthHz;
    double presenceHz;
    double outputOffset;
};

extern const AmpVoicing kAmpVoicings[4];

// A biquad in 64-bit arithmetic, transposed direct form II.
struct Biquad64 {
    double b0, b1, b2, a1, a2;
    double z1, z2;
};

struct AmpChannel {
    float inputGain, masterGain, outputGain;  // smoothed
    // Gate
    float envelope, gateGain;
    uint32_t hold;
    float ring[kAmpGateRing];
    uint32_t ringIndex;
    uint64_t silentFrames;
    Biquad pickupPeak, pickupLowPass, tight;
    Oversampler oversampler;
    // Boost
    float boostHigh, boostLast, boostLow;
    // Stages
    double shaperLast[kAmpMaxStages], shaperLastF[kAmpMaxStages];
    float stageLow[kAmpMaxStages], stageHigh[kAmpMaxStages], stageHighLast[kAmpMaxStages];
    double tone[3];
    Biquad64 depth, presence;
    float sag;
    // Cabinet, microphone and ribbon
    Biquad cabinet[kAmpCabinetBands];
    Convolver convolver;
    float ribbonRing[kAmpRibbonRing];
    uint32_t ribbonIndex;
    Biquad ribbonShelf, ribbonPeak, ribbonLowPass;
    Biquad lowCut, highCut;
};

// The built-in guitar amplifier (device kind 2): gate, pickup voicing, tight
// high-pass, boost, two to four clipping stages, tone stack, depth and
// presence at four times the rate, power amp with sag, cabinet, cuts.
struct Amp {
    Processor header;
    float osr;
    float params[kAmpParams];
    // Derived by update.
    const AmpVoicing* voicing;
    float inputGain, masterGain, outputGain;
    double stageGain[kAmpMaxStages];
    double rest[kAmpMaxStages];
    float stageLowPole[kAmpMaxStages], stageHighPole[kAmpMaxStages];
    float boostHighPole, boostLowPole;
    bool boostOn, pickupOff, lowCutOn, highCutOn;
    float pickupGain;
    float openThreshold, closeThreshold;
    uint32_t lookAhead;
    double toneB[4], toneA[4];
    // Cabinet
    uint32_t cabinetBands;
    float cabinetLevelDb;
    uint32_t impulseCapacity;  // 0 when the convolvers could not be made
    uint32_t impulseKey;
    bool mikedOn;
    float ribbonMix;
    uint32_t ribbonDelay;
    float impulse[kAmpImpulseMax];
    AmpChannel channels[2];

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
    static void update(Amp* amp);
    static void resetChannel(Amp* amp, AmpChannel* ch);
};

// The amp's rule for a stored value: not finite gives 0, a pickup of 1.5 or
// more is 2 (no pickup stage), else clamped and choices rounded.
float ampParamValue(uint32_t index, float value);

}  // namespace kv
