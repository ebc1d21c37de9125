#pragma once

// The two instruments over one loaded SoundFont: the General MIDI device
// (engine place 1, channel 9 a drum channel) and the SoundFont kit device
// (place 3, 16 lane channels per MIDI channel). Each owns a private copy of
// the shared font: voices and channels are its own, presets and samples shared.

#include <cstdint>

#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/audio/instruments/soundfont/SoundFont.h"
#include "core/audio/instruments/soundfont/SoundFontRef.h"

namespace kv {

constexpr uint32_t kBendTrackers = 32;
constexpr uint32_t kKitLanes = 16;
constexpr uint32_t kDelayedHits = 64;

struct SoundFontBendTracker {
    uint8_t channel, key, pointCount, active;
    float elapsed;  // seconds
    NotePoint points[kNoteBendPoints];
};

struct SoundFontDevice {
    InstrumentDevice header;
    SoundFont* font;
    float sampleRate;
    SoundFontBendTracker trackers[kBendTrackers];
    int32_t trackerCount;  // one past the highest active tracker
    float mixGain[kInstrumentChannels];
    float volume[kInstrumentChannels];
    float expression[kInstrumentChannels];
    float pan[kInstrumentChannels];
    float splitGain[kInstrumentChannels];  // gain last used by mixSplit
    uint16_t routingMask;
    float* routing[kInstrumentChannels];
    uint16_t splitMask;      // in force
    uint16_t lastSplitMask;  // of the last renderSplit
    float peakLeft[kInstrumentChannels];
    float peakRight[kInstrumentChannels];
    uint32_t maxBlock;
    float* splitBlock;  // maxBlock x 136 bytes: 32 channel buffers, then a stereo scratch

    // Null when ref is null or the copy fails; a null allocator is the default one.
    static InstrumentDevice* create(Allocator* allocator, const SoundFontRef* ref, double sampleRate, uint32_t maxBlock);
    // The kit device over the General MIDI device's font; null for any other device.
    static InstrumentDevice* clone(Allocator* allocator, const InstrumentDevice* generalMidiDevice, double sampleRate);
};

struct SoundFontDelayedHit {
    int32_t wait;  // samples
    uint16_t channel;  // synthesizer channel
    uint8_t key, velocity;
};

struct SoundFontKitDevice {
    InstrumentDevice header;
    SoundFont* font;
    float sampleRate;
    uint8_t program[kInstrumentChannels];
    float mixGain[kInstrumentChannels];
    float pan[kInstrumentChannels];
    float volume[kInstrumentChannels];
    float expression[kInstrumentChannels];
    float product[kInstrumentChannels];  // (volume x expression)^3
    LaneMix lanes[kInstrumentChannels][kKitLanes];
    uint8_t lastPiece[kInstrumentChannels][kKitLanes];
    float decayFactor[kInstrumentChannels][kKitLanes];
    uint8_t decaying[kInstrumentChannels][kKitLanes];
    uint32_t hold[kInstrumentChannels][kKitLanes];
    SoundFontDelayedHit delayed[kDelayedHits];
    int32_t delayedCount;
    uint16_t routingMask;
    float* routing[kInstrumentChannels];
    uint16_t laneOutputMask;
    float* const* laneOutputs[kInstrumentChannels];
    const uint8_t* pieceOutput[kInstrumentChannels];
    uint8_t laneOutputCount[kInstrumentChannels];
};

// Shared by the two devices: renders the voices of one piece of n frames
// into the interleaved buffers, by synthesizer channel. Never allocates.
void soundFontRenderChannel(SoundFont* font, float* out, uint32_t frames, int32_t firstChannel, int32_t channelCount);

// The kit device's creation, behind SoundFontDevice::clone.
InstrumentDevice* createSoundFontKitDevice(Allocator* allocator, const SoundFont* shared, double sampleRate);

}  // namespace kv
