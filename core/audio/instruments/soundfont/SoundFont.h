#pragma once

// A loaded SoundFont 2 or 3: presets sorted by bank and number, each with its
// flattened regions (generators combined and converted), one pool of mono
// float samples, and the synthesizer state that plays it. Loading runs off
// the audio thread; the synthesizer runs on it and allocates only when a
// channel is first touched or, without a voice limit, when voices run out.

#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

// One playable region, 42 four-byte words.
struct SoundFontRegion {
    uint32_t loopMode;  // 0 none, 1 continuous, 2 until release
    uint32_t sampleRate;
    uint8_t keyLow, keyHigh, velocityLow, velocityHigh;
    uint32_t group;  // exclusive class
    uint32_t offset, end, loopStart, loopEnd;
    int32_t transpose;       // semitones
    int32_t tune;            // cents
    int32_t pitchKeyCenter;  // -1: the sample's
    int32_t pitchKeyTrack;   // cents per key
    float attenuation;       // decibels
    float pan;               // -0.5..0.5
    // delay, attack, hold, decay, sustain, release, keynumToHold, keynumToDecay
    float ampEnv[8];
    float modEnv[8];
    int32_t initialFilterQ;   // centibels
    int32_t initialFilterFc;  // absolute cents
    int32_t modEnvToPitch, modEnvToFilterFc, modLfoToFilterFc, modLfoToVolume;
    float delayModLfo;  // seconds
    int32_t freqModLfo;
    int32_t modLfoToPitch;
    float delayVibLfo;
    int32_t freqVibLfo;
    int32_t vibLfoToPitch;
};
static_assert(sizeof(SoundFontRegion) == 42 * 4, "region layout");

enum SoundFontEnvField : uint32_t { kEnvDelay, kEnvAttack, kEnvHold, kEnvDecay, kEnvSustain, kEnvRelease, kEnvKeyToHold, kEnvKeyToDecay };

struct SoundFontPreset {
    char name[20];
    uint16_t preset;
    uint16_t bank;
    SoundFontRegion* regions;
    int32_t regionCount;
};

enum SoundFontSegment : int32_t {
    kSegmentNone = 0,
    kSegmentDelay = 1,
    kSegmentAttack = 2,
    kSegmentHold = 3,
    kSegmentDecay = 4,
    kSegmentSustain = 5,
    kSegmentRelease = 6,
    kSegmentDone = 7,
};

struct SoundFontEnvelope {
    int32_t segment;
    bool exponential;
    bool multiplicative;
    int32_t midiVelocity;
    float level;
    float slope;
    int32_t samplesUntilNextSegment;
    float parameters[8];  // SoundFontEnvField order
};

struct SoundFontFilter {
    double inverseQ, a0, a1, b1, b2, z1, z2;
    bool active;
};

struct SoundFontLfo {
    int32_t samplesUntilStart;
    float level;
    float delta;
};

struct SoundFontVoice {
    int32_t playingPreset;  // -1 free
    int32_t playingKey;
    int32_t playingChannel;
    const SoundFontRegion* region;
    double pitchInputTimecents;
    double pitchOutputFactor;
    double samplePosition;
    float noteGainDb;
    float panLeft, panRight;
    uint32_t playIndex;
    uint32_t loopStart, loopEnd;  // equal when not looping
    SoundFontEnvelope ampEnv, modEnv;
    bool sustained;
    SoundFontFilter filter;
    SoundFontLfo modLfo, vibLfo;
};

struct SoundFontChannel {
    uint16_t presetIndex;
    uint16_t bank;  // bit 15: bank MSB waiting for its LSB
    uint16_t pitchWheel;
    uint16_t midiPan;
    uint16_t midiVolume;
    uint16_t midiExpression;
    uint16_t midiRpn;   // 0xFFFF none
    uint16_t midiData;  // bits 0-13 data entry, bit 14 sustain pedal
    float panOffset;
    float gainDb;
    float pitchRange;  // semitones
    float tuning;      // semitones
};

struct SoundFont;
struct SoundFontChannels {
    void (*setupVoice)(SoundFont* font, SoundFontVoice* voice);
    int32_t channelCount;
    int32_t activeChannel;
    SoundFontChannel channels[1];  // channelCount records
};

enum SoundFontOutputMode : int32_t { kOutputStereoInterleaved = 0, kOutputStereoHalves = 1, kOutputMono = 2 };

struct SoundFont {
    SoundFontPreset* presets;
    float* samples;
    SoundFontVoice* voices;
    SoundFontChannels* channels;
    int32_t presetCount;
    uint32_t sampleCount;
    uint64_t sampleCapacity;  // values allocated
    int32_t voiceCount;
    int32_t maxVoices;  // 0: grows on demand
    int32_t voicePlayIndex;
    int32_t outputMode;
    float outputRate;
    float globalGainDb;
    int32_t* refCount;
    Allocator* allocator;

    // Reading (SoundFontRead.cpp). Null on any failure, nothing left allocated.
    // Copy, close and the synthesizer are below.

    // Synthesizer set-up (SoundFontVoices.cpp).
    void setOutput(int32_t mode, float sampleRate, float globalGainDb);
    bool setMaxVoices(int32_t count);
    static SoundFont* copy(const SoundFont* font);
    static void close(SoundFont* font);

    // Notes by preset index.
    void noteOn(int32_t presetIndex, int32_t key, float velocity);
    void noteOff(int32_t presetIndex, int32_t key);
    void noteOffAll();

    // Channels (SoundFontChannels.cpp). Every operation but notes and queries
    // creates the channel first and answers false only when that fails.
    bool channelSetPresetNumber(int32_t channel, int32_t number, bool drums);
    bool channelSetPresetIndex(int32_t channel, int32_t index);
    int32_t channelPresetIndex(int32_t channel) const;
    int32_t channelPresetNumber(int32_t channel) const;
    bool channelSetVolume(int32_t channel, float gain);
    bool channelSetPan(int32_t channel, float pan);
    bool channelSetPitchWheel(int32_t channel, int32_t value);
    bool channelSetTuning(int32_t channel, float semitones);
    void channelNoteOn(int32_t channel, int32_t key, float velocity);
    void channelNoteOff(int32_t channel, int32_t key);
    void channelNoteOffAll(int32_t channel);
    bool channelController(int32_t channel, int32_t controller, int32_t value);
    void channelLevels(int32_t channel, float* left, float* right) const;
    void setNotePitchOffset(int32_t channel, int32_t key, float semitones);

    // Rendering (SoundFontRender.cpp); never allocates.
    void render(float* out, uint32_t frames, bool mixing);
    void renderWhere(float* out, uint32_t frames, bool (*accept)(void* user, int32_t channel), void* user);

    // Preset lookup; -1 when missing.
    int32_t presetIndexOf(int32_t bank, int32_t number) const;
};

// Bytes in, count out; skip answers whether it could pass over count bytes.
struct SoundFontStream {
    uint64_t (*read)(void* user, void* buffer, uint64_t size);
    bool (*skip)(void* user, uint64_t count);
    void* user;
};

SoundFont* loadSoundFont(const char* path);
// maxPoolValues bounds the decoded sample pool (0: the 2^31 - 1 that 32-bit
// offsets allow); a font that needs more fails to load.
SoundFont* loadSoundFontStream(const SoundFontStream* stream, uint64_t maxPoolValues = 0);
SoundFont* loadSoundFontMemory(const void* bytes, uint64_t size, uint64_t maxPoolValues = 0);
// Frees the presets, their regions and the sample pool (the last owner's part of close).
void freeSoundFontShared(SoundFont* font);

}  // namespace kv
