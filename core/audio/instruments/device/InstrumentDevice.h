#pragma once

// The one interface every sound source of the engine is driven through: a
// block from an allocator that starts with a self pointer and a table of 22
// slots, then the instrument's own state. A null slot is not offered, except
// programChange, noteOn, noteOff, releaseAll, render and destroy, which the
// engine calls without a test. Every slot but create and destroy runs on the
// audio thread and never allocates, locks or waits.

#include <cstdint>

#include "core/audio/instruments/device/NoString.h"
#include "core/base/Allocator.h"
#include "core/model/TrackRecords.h"

namespace kv {

constexpr uint32_t kInstrumentChannels = 16;
constexpr uint32_t kNoteBendPoints = 16;
constexpr uint32_t kNoteGainPoints = 10;

// Instrument places of the engine.
enum InstrumentPlace : uint8_t {
    kPlaceStrings = 0,
    kPlaceGeneralMidi = 1,
    kPlaceDrumSynth = 2,
    kPlaceSoundFontKit = 3,
    kPlacePatchSynth = 4,
    kPlaceDrumKit = 5,
    kPlaceMelodicKit = 6,
    kPlaceClips = 7,
    kPlaceSpare = 8,
    kInstrumentPlaces = 9,
};

// channelMessage kinds.
enum ChannelMessageKind : uint8_t {
    kMessageController = 0,
    kMessagePitchWheel = 1,
    kMessageProgram = 3,
};

// NoteEvent.flags bits.
enum NoteFlag : uint32_t {
    kNoteHammerOn = 1u << 0,
    kNotePullOff = 1u << 1,
    kNotePalmMute = 1u << 5,
    kNoteDead = 1u << 7,
    kNoteHarmonicNatural = 1u << 8,
    kNoteVibrato = 1u << 9,
    kNoteGhost = 1u << 11,
    kNoteShort = 1u << 13,
    kNoteUpstroke = 1u << 15,
    kNoteHarmonicArtificial = 1u << 16,
    kNoteHarmonicTapped = 1u << 23,
    kNoteHarmonicPinch = 1u << 24,
    kNoteHarmonicSemi = 1u << 25,
    kNoteLegatoSlide = 1u << 30,
    kNoteStringNoise = 1u << 31,
};
constexpr uint32_t kNoteHarmonicBits =
    kNoteHarmonicNatural | kNoteHarmonicArtificial | kNoteHarmonicTapped | kNoteHarmonicPinch | kNoteHarmonicSemi;
constexpr uint32_t kNoteSlideBits = (7u << 2) | (7u << 20);

struct NotePoint {
    float time;   // seconds from the note's start (bends) or gain-curve time
    float value;  // cents (bends) or gain
};

// One note handed to noteOn; valid only during the call. Unset fields are 0.
struct NoteEvent {
    uint8_t channel;    // 0-15
    uint8_t pitch;      // MIDI note
    uint8_t velocity;   // 1-127
    uint8_t track;      // index in the compiled performance
    uint8_t string;     // string of a fretted note, lane of a drum note, kNoString
    uint8_t bendCount;  // 0-16
    uint8_t technique;  // drum technique index; slide distance of a string noise
    uint8_t piece;      // drum piece number
    uint8_t gainCount;  // 0-10
    uint8_t openPitch;  // open pitch of the note's string, 0 when none
    uint8_t style;      // 0 plain, 1 slap, 2 pop
    uint32_t flags;     // NoteFlag bits
    float duration;     // seconds at the current playback speed
    NotePoint bends[kNoteBendPoints];
    NotePoint gains[kNoteGainPoints];
};

enum NoteArticulation : uint8_t {
    kArticulationSustain = 0,
    kArticulationShort = 1,
    kArticulationPalm = 2,
    kArticulationDead = 3,
    kArticulationHarmonic = 4,
    kArticulationLegato = 5,
    kArticulationGhost = 6,
};
// The first test that holds: dead, harmonic, palm, legato, ghost, short, else sustain.
uint8_t noteArticulation(uint32_t flags);

// Filled by renderSplit: entry c the left and 16 + c the right buffer of channel c.
struct ChannelSplit {
    float* buffers[2 * kInstrumentChannels];
};

struct InstrumentDevice {
    void* self;
    void (*programChange)(void* self, uint8_t channel, uint8_t program);                                  // 1
    void (*noteOn)(void* self, const NoteEvent* event);                                                  // 2
    void (*noteOff)(void* self, uint8_t channel, uint8_t pitch, uint8_t track, uint8_t string);          // 3
    void (*releaseAll)(void* self);                                                                      // 4
    void (*setLaneMix)(void* self, uint8_t channel, uint8_t lane, const LaneMix* mix);                   // 5
    void (*setChannelMix)(void* self, uint8_t channel, float gain, float pan);                           // 6
    void (*render)(void* self, float* out, uint32_t frames);                                             // 7
    void (*destroy)(void* self);                                                                         // 8
    void (*channelMessage)(void* self, uint8_t channel, uint8_t kind, uint8_t number, int32_t value);    // 9
    void (*channelLevel)(void* self, uint8_t channel, float* left, float* right);                       // 10
    void (*laneLevel)(void* self, uint8_t channel, uint8_t lane, float* left, float* right);            // 11
    void (*renderSplit)(void* self, float* out, uint32_t frames, uint16_t channelMask, ChannelSplit* split);  // 12
    void (*mixSplit)(void* self, float* out, uint32_t frames, uint16_t channelMask, uint16_t stereoMask);     // 13
    void (*setChannelSwitch)(void* self, uint8_t channel, bool on);                                      // 14
    void (*setChannelAmountA)(void* self, uint8_t channel, float amount);                                // 15
    void (*setChannelAmountB)(void* self, uint8_t channel, float amount);                                // 16
    void (*setChannelOutputs)(void* self, uint16_t channelMask, float* const buffers[16]);               // 17
    void (*setParam)(void* self, uint8_t channel, uint32_t index, float value);                          // 18
    void (*setTempo)(void* self, double bpm);                                                            // 19
    void (*setLaneOutputs)(void* self, uint8_t channel, float* const* outputs, const uint8_t* pieceOutput,
                           uint8_t outputCount);                                                         // 20
    void (*setStringBend)(void* self, uint8_t track, uint8_t string, float value);                       // 21
    bool (*channelVoiceInfo)(void* self, uint8_t channel, float out[9]);                                 // 22
    Allocator* allocator;  // made with; frees the block in destroy (none for the clip player)
};

// Fillers for the required slots of an instrument that has no use for them.
void instrumentIgnoreProgram(void* self, uint8_t channel, uint8_t program);
void instrumentIgnoreNote(void* self, const NoteEvent* event);
void instrumentIgnoreNoteOff(void* self, uint8_t channel, uint8_t pitch, uint8_t track, uint8_t string);
void instrumentIgnore(void* self);

// The synths' output limiter: unchanged up to 0.6 in magnitude, above it
// 0.6 + 0.4 tanh((|x| - 0.6) / 0.4) with the sign kept, so never past 1.
float softClipSample(float x);

// A bend or gain curve at time t: the first point's value before it, the
// last one's after it, linear between (a zero-length segment takes the later
// point); none when there are no points.
float notePointsAt(const NotePoint* points, uint32_t count, float t, float none);

// True when the six slots the engine calls without a test are all there, and
// mixSplit is there whenever renderSplit is.
bool instrumentSlotsComplete(const InstrumentDevice* device);

// The split pan law: angle (pan + 1) / 2 x pi/2, cos and sin divided by
// 0.70710677 so that the centre is unity.
void splitPanFactors(float pan, float* left, float* right);

// The mixSplit contract for one channel: adds left (and right, or left again
// when right is null) into interleaved out with the pan factors and the gain
// ramping from previous to current (sample j: prev + (cur - prev) (j + 1) /
// frames); raises the peaks. Never allocates.
void mixSplitChannel(float* out, uint32_t frames, const float* left, const float* right, float previousGain,
                     float gain, float pan, float* peakLeft, float* peakRight);

// One block of at most the synth's largest block, split by mask into split's
// buffers when split is given.
using InstrumentBlockRender = void (*)(void* synth, float* out, uint32_t frames, uint16_t mask, ChannelSplit* split);

// The renderSplit contract over a synth that renders blocks of at most
// maxBlock frames: the masked channels of split start empty; a split render
// of one block is split, anything longer renders whole, block by block.
void renderSplitInBlocks(void* synth, InstrumentBlockRender block, uint32_t maxBlock, float* out, uint32_t frames,
                         uint16_t mask, ChannelSplit* split);

}  // namespace kv
