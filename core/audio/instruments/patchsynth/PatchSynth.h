#pragma once

// Zarn Synth: the patch synthesizer of keys and synth tracks. Up to 64 voices
// shared by 16 channels, each channel playing a patch of the 77 sound
// parameters: analog, chip and bell engines, three envelopes, two LFOs,
// poly/mono/legato play with glide, a tempo-synced arpeggiator. Every slot
// after creation runs on the audio thread and never allocates, locks or waits.

#include <cstdint>

#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/audio/instruments/params/SoundParams.h"

namespace kv {

constexpr uint32_t kPatchVoices = 64;
constexpr uint32_t kPatchUnison = 7;
constexpr uint32_t kPatchHeld = 16;

enum EnvelopeStage : uint8_t { kStageOff = 0, kStageAttack = 1, kStageDecay = 2, kStageSustain = 3, kStageRelease = 4 };

struct PatchVoice {
    uint8_t active, channel, pitch, released, sustained, arpOwned;
    uint32_t serial;
    uint32_t gate;
    uint32_t stepLeft;
    float velocity;
    float time;
    float glideFrom, target, glideTime, glideClock;
    float ampValue;
    uint8_t ampStage;
    float filterValue;
    uint8_t filterStage;
    float modValue;
    uint8_t modStage;
    float osc1Phase[kPatchUnison];
    float osc2Phase[kPatchUnison];
    float subPhase, lfo1Phase, lfo2Phase, lfo1Random, lfo2Random;
    float filterState[8];  // stage 1 left s1 s2, right s1 s2; stage 2 the same
    float noiseState;
    uint32_t noiseSeed;
    uint32_t lfsr;
    float lfsrClock;
    float chipLevel;
    float chipClock;
    uint32_t bendCount;
    uint32_t gainCount;
    NotePoint bends[kNoteBendPoints];
    NotePoint gains[kNoteGainPoints];
    float osc1Step[kPatchUnison];
    float osc2Step[kPatchUnison];
    float subStep, filterG, filterK, voiceGain, fmIndex, shape1, shape2, width1, width2, cutoffHz;
    float filterH, filterH2;  // 1 / (1 + g (g + k)) of each stage, set with filterG
    float partialPhase[kBellMaxPartials], partialStep[kBellMaxPartials], partialAmp[kBellMaxPartials],
        partialDecay[kBellMaxPartials];
    float strikeGain, strikeDecay, strikeCoeff, strikeIn, strikeOut;
    uint32_t strikeCount;
    uint8_t bellKind;
    uint8_t partialCount;
    float lfo1Value, lfo2Value;  // of the last control step
};

struct PatchChannel {
    float params[kSoundParamCount];
    float targetGain[2];
    float gain[2];
    float volumeTarget, cc7, cc11, volume;
    float bend;  // cents
    uint8_t sustain;
    uint8_t heldCount;
    uint8_t arpNote;
    uint8_t held[kPatchHeld];
    uint8_t heldVelocity[kPatchHeld];
    uint32_t arpStep;
    float arpCountdown;  // samples to the next step
    float lastPitch;
    int32_t lastVoice;
    float peak[2];
};

struct PatchSynth {
    InstrumentDevice header;
    float sampleRate;
    uint32_t maxBlock;
    double tempo;
    PatchVoice voices[kPatchVoices];
    PatchChannel channels[kInstrumentChannels];
    float* buffers;  // 32 x maxBlock: [c] left and [16 + c] right of channel c
    uint8_t written[kInstrumentChannels];
    uint32_t voiceCounter;
    uint16_t outputMask;
    float* outputs[kInstrumentChannels];
    uint32_t seed;
    uint32_t maxVoices;
};

// Null when memory runs out; a null allocator is the default one. maxBlock 0
// means 512; voices outside 1..64 mean 64.
InstrumentDevice* createPatchSynth(Allocator* allocator, double sampleRate, uint32_t maxBlock, uint32_t voices);

// The voice's pieces. Audio thread; never allocate.
PatchVoice* takePatchVoice(PatchSynth* synth);
void startPatchVoice(PatchSynth* synth, PatchVoice* voice, uint8_t channel, uint8_t pitch, float velocity,
                     const NoteEvent* event, bool retrigger);
void releasePatchVoice(PatchVoice* voice);
// Adds frames samples of the voice into left and right.
void renderPatchVoice(PatchSynth* synth, PatchVoice* voice, float* left, float* right, uint32_t frames);
// The arpeggiator's pitch for step s over the channel's held notes.
uint8_t patchArpPitch(PatchSynth* synth, const PatchChannel& channel, uint32_t step);

}  // namespace kv
