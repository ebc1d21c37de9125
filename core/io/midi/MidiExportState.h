#pragma once

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

struct Document;
struct Track;

// Working records of one writeMidiFile call.

// A timed event of one track chunk, before sorting and writing.
struct MidiTrackEvent {
    int64_t tick;
    uint8_t kind;     // kind order at one tick: note off, channel message, note on, lyric
    uint8_t data1;    // key, or the message's first data byte
    uint8_t data2;    // velocity, or the second data byte
    uint8_t status;   // 0xB0, 0xC0, 0xD0 or 0xE0 for channel messages
    uint8_t channel;  // 0..15
    uint8_t reserved[3];
    uint64_t lyricNote;  // a lyric's note entity
    uint32_t order;      // keeps equal keys in the order they were made
};

constexpr uint8_t kMidiEventOff = 0;
constexpr uint8_t kMidiEventMessage = 1;
constexpr uint8_t kMidiEventOn = 2;
constexpr uint8_t kMidiEventLyric = 3;

// The channels one track plays on: the first is the base channel; with
// perString each string of a fretted track has the channel at its index.
struct MidiChannelPlan {
    uint8_t channels[16];
    uint8_t count;
    bool perString;
};

// Big-endian and variable-length writing into the file's bytes.
void midiPutBytes(Array<uint8_t>* out, const void* bytes, uint32_t n);
void midiPut16(Array<uint8_t>* out, uint32_t value);
void midiPut32(Array<uint8_t>* out, uint32_t value);
void midiPutVlq(Array<uint8_t>* out, uint64_t value);
// A delta time; one past the 28 bits a delta may hold is carried by empty
// sequencer-specific events of the longest delta each.
void midiPutDelta(Array<uint8_t>* out, uint64_t delta);
// Starts a chunk "MTrk" and answers where its length goes; ends it with End
// of Track at delta 0 and fills the length in.
uint32_t midiBeginTrack(Array<uint8_t>* out);
void midiEndTrack(Array<uint8_t>* out, uint32_t lengthAt);

// The conductor chunk: tempo, meters, markers and keys.
void writeMidiConductor(const Document& doc, Array<uint8_t>* out);

// Channels of the track at index, moving the running counter in perString mode.
void planMidiChannels(const Track& track, uint32_t index, bool perString, uint32_t* counter, MidiChannelPlan* plan);
// The notes, graces, strokes, lyrics and bends of one track as events.
void gatherMidiNotes(const Document& doc, uint32_t trackIndex, const MidiChannelPlan& plan,
                     Array<MidiTrackEvent>* events);
// The controller automation of one track as channel messages.
void gatherMidiAutomation(const Document& doc, uint32_t trackIndex, const MidiChannelPlan& plan,
                          Array<MidiTrackEvent>* events);

}  // namespace kv
