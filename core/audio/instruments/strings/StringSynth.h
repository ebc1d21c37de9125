#pragma once

// Zarn Strings: the plucked-string synth behind fretted tracks. 64 waveguide
// string voices shared by 16 MIDI channels, each channel with its program,
// takes, 12-string courses, filter chains and mix. Driven only through the
// InstrumentDevice slots; everything after creation runs on the audio thread
// and never allocates, locks or waits.

#include <cstdint>

#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/audio/instruments/strings/StringProgram.h"

namespace kv {

constexpr uint32_t kStringVoices = 64;
constexpr uint32_t kStringLine = 8192;
constexpr float kStringMinDelay = 4.0f;
constexpr float kStringMaxDelay = 8184.0f;
constexpr uint32_t kStringControlStep = 16;
constexpr uint32_t kStringMeterWindow = 256;
constexpr uint32_t kStringChannelTail = 4608;

struct StringVoice {
    float* line;
    uint8_t sustained;
    uint8_t take;
    uint8_t twin;
    uint32_t writeIndex;
    float loopState;
    float loopCoeff;
    float decayTime;
    float loopGain;
    float delay;
    float outGain;
    float dcIn, dcOut;
    float level;
    float time;
    float pitch;
    float glideFrom;
    float glideTime;
    float vibratoDepth;
    float stringBend;
    float pickup;
    uint32_t bendCount;
    NotePoint bends[kNoteBendPoints];
    uint32_t gainCount;
    NotePoint gains[kNoteGainPoints];
    uint8_t active;
    uint8_t released;
    uint8_t track, string;
    uint8_t channel;
    uint8_t note;
    uint8_t struck;
    uint8_t upstroke;
    uint32_t serial;
    uint32_t startDelay;
    uint32_t pickCount;
    float pickGain, pickDecay;
    float noiseHpIn, noiseHpOut, noiseLp;
    float strumStep;
    int32_t takeOffset;
    float takeDetune;
    float allpassCoeff;
    float allpassState1, allpassState2;
    float allpassDelay;
    float slideNoiseScale;
    float lastSlidePitch;
    float muteGain, muteFloor, muteStep;
    uint8_t squeak;
    float squeakTop;
    float squeakGain;
    float squeakLength;
    float squeakY1, squeakY2;
    uint32_t stepLeft;
    float delayStep;
    float envGain;
    float slideNoise;
    float squeakA1, squeakA2, squeakNoiseGain, squeakHissGain;
    int32_t meterLeft;
    float meterPeak;
    uint32_t burstCount;
    uint32_t thumpCount;
    float burstGain, burstDecay, burstHp, burstLp;
    float burstHpIn, burstHpOut, burstLpState;
    float thumpA1, thumpA2, thumpY1, thumpY2;
    float brightTarget, brightRate;
    uint32_t clickCount, buzzCount;
    float clickGain, clickDecay, buzzGain, buzzDecay;
    float clickBand[7];  // b0, b1, b2, a1, a2, s1, s2
    float buzzBand[7];
    float transientLp;
    float transientLp1, transientLp2;
};

struct StringChannel {
    StringProgram program;
    Biquad left[kStringFilters];
    Biquad right[kStringFilters];
    uint32_t tail;
    float targetGain[2];
    float gain[2];
    float bend;  // cents
    float volumeTarget;
    float cc7, cc11;
    float volume;
    uint8_t sustain;
    uint8_t doubled;
    uint8_t courses;
    float width;
    float attack;
    float fretmute;
    float taketiming;  // ms
    float takedetune;  // cents
    uint32_t noise1, noise2, noise3;
    uint8_t quad;
    uint32_t noise4, noise5, noise6, noise7, noise8;
};

struct StringSynth {
    InstrumentDevice header;
    float sampleRate;
    uint32_t maxBlock;
    StringVoice voices[kStringVoices];
    float* delayMemory;       // kStringVoices x kStringLine
    float* takeBuffers;       // 32 x maxBlock: channel c's first take at c, its second at 16 + c
    float* transientBuffers;  // the same layout, for slap and pop transients
    uint8_t takeWritten[2 * kInstrumentChannels];
    uint8_t transientWritten[2 * kInstrumentChannels];
    StringChannel channels[kInstrumentChannels];
    float peaks[kInstrumentChannels][2];
    float* scratch1;
    float* scratch2;
    uint32_t voiceCounter;
    uint16_t outputMask;
    float* outputs[kInstrumentChannels];
};

// Null when memory runs out; a null allocator is the default one. maxBlock 0 means 512.
InstrumentDevice* createStringSynth(Allocator* allocator, double sampleRate, uint32_t maxBlock);

// The voice's pieces (one voice's setup, render, release and lookup). All run
// on the audio thread and never allocate.
StringVoice* findStringVoice(StringSynth* synth, uint8_t track, uint8_t string, uint8_t take, bool allowSteal,
                             bool twin);
// legato (may be null) answers whether the note continued a sounding voice.
StringVoice* startStringVoice(StringSynth* synth, const NoteEvent* event, uint8_t take, const StringVoice* main,
                              bool* legato);
void startStringSqueak(StringSynth* synth, const NoteEvent* event, uint8_t take);
void releaseStringVoice(StringSynth* synth, StringVoice* voice);
float stringPitchNow(const StringVoice* voice);
void renderStringVoice(StringSynth* synth, StringVoice* voice, float* takeBuffer, float* transientBuffer,
                       uint32_t frames);
void orderStringStrums(StringSynth* synth);

// The 32-bit noise generator of the synth: a value in [-1, 1).
inline float stringNoise(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    return float(*state >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

}  // namespace kv
