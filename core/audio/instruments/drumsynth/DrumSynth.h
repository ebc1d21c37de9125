#pragma once

// The drum synth: drum hits made from oscillators, noise and filters, one
// sound model per technique of a drum piece, in three kit kinds (acoustic,
// 808, 909) chosen per channel by program. 16 channels of 16 lanes, 48
// one-shot voices. Every slot after creation runs on the audio thread and
// never allocates, locks or waits.

#include <cstdint>

#include "core/audio/instruments/device/InstrumentDevice.h"

namespace kv {

constexpr uint32_t kDrumVoices = 48;
constexpr uint32_t kDrumLanes = 16;
constexpr uint32_t kDrumModels = 27;

enum DrumKitKind : uint8_t { kDrumKitAcoustic = 0, kDrumKit808 = 1, kDrumKit909 = 2 };

enum DrumModel : uint8_t {
    kDrumKick = 0,
    kDrumSnare = 1,
    kDrumCrossStick = 2,
    kDrumRimshot = 3,
    kDrumTom = 4,
    kDrumHatClosed = 5,
    kDrumHatOpen = 6,
    kDrumHatPedal = 7,
    kDrumRideBow = 8,
    kDrumRideBell = 9,
    kDrumCymbal = 10,
    kDrumCymbalChoke = 11,
};

struct DrumVoice {
    uint8_t active;
    uint8_t model;
    uint8_t channel;
    uint8_t lane;
    uint8_t chokeGroup;
    uint8_t releasing;
    uint8_t piece;
    uint8_t kind;
    float clock;  // seconds; starts at minus the delay
    float velocityGain;
    float frequency;
    float decay;  // the lane's decay factor
    float releaseStart;
    float endTime;
    float phases[6];  // cycles
    float filter;
    float previousNoise;
    float openness;
    float gainL, gainR;  // smoothed
    float b0, b1, b2, a1, a2, s1, s2;  // high-pass
    float squareScale;  // the scale squareSteps were worked out for
    const float* squareTable;
    float squareSteps[6];  // cycles per sample
    uint32_t noise;
    uint32_t serial;
};

struct DrumLane {
    LaneMix mix;
    float gainL, gainR;
    float pitchRatio;
    float decayFactor;
    float peakL, peakR;
};

struct DrumChannel {
    DrumLane lanes[kDrumLanes];
    uint8_t solo;
    uint8_t kind;
    float gainL, gainR;
    float openness;
    float volume, expression;
    float controllerGain;  // (volume x expression)^3
    float peakL, peakR;
    float* const* laneOutputs;
    const uint8_t* pieceOutput;
    uint8_t laneOutputCount;
};

struct DrumSynth {
    InstrumentDevice header;
    float sampleRate;
    DrumVoice voices[kDrumVoices];
    DrumChannel channels[kInstrumentChannels];
    uint16_t outputMask;
    float* outputs[kInstrumentChannels];
    uint32_t serial;
};

// Null when memory runs out; a null allocator is the default one.
InstrumentDevice* createDrumSynth(Allocator* allocator, double sampleRate, uint32_t maxBlock);

// The sound models. The length of a hit in seconds; *kind becomes 0 when the
// kind has no model of its own for it.
float drumModelLength(uint8_t model, uint8_t* kind);
float drumOpenHatLength(uint8_t kind);
float drumModelCutoff(uint8_t model);
// One sample of the voice's model at clock t with noise n (before the 0.42
// factor); advances its phases and filters. Never allocates.
float drumModelSample(DrumVoice* voice, float t, float n, float rate);
// drumModelSample over count <= kDrumBlock samples of clocks t and noises n.
constexpr uint32_t kDrumBlock = 64;
void drumModelBlock(DrumVoice* voice, const float* t, const float* n, float* out, uint32_t count, float rate);

}  // namespace kv
