#pragma once

#include <cstdint>

#include "core/io/song/ControlsTables.h"

namespace kv {

struct AudioEngine;
struct SongUiState;

constexpr uint32_t kMidiInputs = 16;
constexpr uint32_t kMidiOutputs = 16;
constexpr uint32_t kMidiPresets = 32;
constexpr uint32_t kDeviceControls = 32;
constexpr uint32_t kMidiQueue = 512;
constexpr uint32_t kMidiSendQueue = 4096;
constexpr uint32_t kMidiTextBytes = 64;  // 63 bytes and the NUL

// Input device kinds.
enum MidiDeviceKind : uint8_t {
    kMidiKeyboard = 0,
    kMidiDrumKit = 1,
    kMidiGuitar = 2,
    kMidiController = 3,
};

struct MidiEvent {
    double time;  // seconds on the platform's monotonic clock
    uint16_t device;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    uint8_t reserved[3];
};

struct MidiEventQueue {
    MidiEvent events[kMidiQueue];
    uint32_t read;
    uint32_t write;
};

struct MidiParser {
    uint8_t status;
    uint8_t count;
    uint8_t skip;
    uint8_t inSysex;
    uint8_t data[2];
    uint8_t inSongPosition;
    uint32_t realTimeCount;
};

struct MidiInputDevice {
    char key[kMidiTextBytes];  // empty = free slot
    char name[kMidiTextBytes];
    uint8_t present;
    uint8_t on;                  // default 1
    uint8_t armed;               // default 1
    uint8_t kind;                // MidiDeviceKind
    uint8_t kitMap;              // 0..3
    uint8_t firstChannel;        // MIDI guitar: channel of the first string, 0..15
    uint8_t firstStringHighest;  // default 1
    uint8_t bendRange;           // semitones 1..96, default 24
    uint8_t legato;
    uint16_t latencyMs;          // 0..250
    ControlMapping controls[kDeviceControls];
    uint32_t controlCount;
    uint64_t ccMask[2];
    uint64_t noteMask[2];
    uint8_t kitPiece[128];       // learnt pad map; 255 = not mapped
    uint8_t kitTechnique[128];
    double lastEventTime;
    MidiParser parser;
    MidiEventQueue liveQueue;
    MidiEventQueue uiQueue;
};

struct MidiOutputDevice {
    char key[kMidiTextBytes];
    char name[kMidiTextBytes];
    uint8_t present;
    uint8_t clock;  // 1 = send clock and transport messages
    uint16_t latencyMs;
};

struct ControllerPreset {
    char name[48];
    ControlMapping controls[kDeviceControls];
    uint32_t controlCount;
};

struct MidiOutEvent {
    double time;      // seconds on the audio engine's clock
    uint16_t output;  // output index, 0xFFFF = every present output whose clock is on
    uint8_t length;   // 1..3
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    uint16_t reserved;
};

constexpr uint16_t kEveryClockOutput = 0xFFFF;

// The process-wide registry of MIDI hardware. Slots are never removed: an
// index names a device for the life of the process.
struct MidiDevices {
    ControllerPreset presets[kMidiPresets];
    uint32_t presetCount;
    MidiOutputDevice outputs[kMidiOutputs];
    uint32_t outputCount;
    MidiOutEvent sendQueue[kMidiSendQueue];
    uint32_t sendRead;
    uint32_t sendWrite;
    MidiInputDevice inputs[kMidiInputs];
    uint32_t inputCount;
    AudioEngine* targetEngine;  // the engine that receives MIDI input, or null
    uint32_t revision;          // raised by every change of a profile, an output or a connection
    uint8_t accessState;
    SongUiState* targetSong;

    // Input devices: -1 for a null or empty key, or when all 16 slots are present.
    int32_t connectInput(const char* key, const char* name);
    void disconnectInput(uint32_t index);
    void setKind(uint32_t index, uint32_t kind);
    void setKitMap(uint32_t index, uint32_t map);
    void setGuitar(uint32_t index, uint32_t firstChannel, bool highestFirst, uint32_t bendRange);
    void setLegato(uint32_t index, bool on);

    // Outputs: -1 when 16 are known and the key is new.
    int32_t connectOutput(const char* key, const char* name);
    void disconnectOutput(uint32_t index);
    void setOutputClock(uint32_t index, bool on);
    // The first present output whose key hashes (FNV-1a 32) to hash, or -1.
    int32_t outputByHash(uint32_t hash) const;
    // Some present output has its clock on.
    bool clockWanted() const;
    // Audio thread: false, nothing queued, when 4,096 wait. Never allocates or waits.
    bool queueOutput(const MidiOutEvent* event);
    // Platform MIDI output thread: one item per destination output (a clock
    // message to every present output with its clock on), each time less
    // that output's latency. A message whose items do not fit waits for the
    // next call. With no outputs known the queue is emptied. Answers the count.
    uint32_t takeOutput(MidiOutEvent* out, uint32_t capacity);

    // Events. Platform MIDI thread: parses raw bytes received from an input
    // and queues the events for the UI and, when an engine takes MIDI input,
    // for the audio thread. Never allocates.
    void input(uint32_t index, double time, const uint8_t* bytes, uint32_t length);
    // UI thread: moves waiting events out, lower inputs first, each time less
    // the device's latency. Answers the count.
    uint32_t takeEvents(MidiEvent* out, uint32_t capacity);
    bool hasNewEvents() const;
    // Audio thread of `engine`: the oldest live event of the first input that
    // has one; false when none waits or another engine takes MIDI input.
    bool takeLiveEvent(const AudioEngine* engine, MidiEvent* out);

    // Interpretation, any thread, read only.
    // A MIDI guitar's string for a channel (string 0 the highest), or -1.
    int32_t stringForChannel(uint32_t index, uint32_t channel, uint32_t stringCount) const;
    // Pitch bend in cents: the guitar's bend range, 2 semitones for other devices.
    float bendCents(uint32_t index, uint8_t lsb, uint8_t msb) const;
    // A pad note's drum piece and technique: the learnt pad, else the kit's map (General MIDI for others).
    void drumNote(uint32_t index, uint8_t note, uint8_t* piece, uint8_t* technique) const;
};

// Made and reset on the first call, from any thread; lives until the process ends.
MidiDevices* midiDevices();

// Turns raw MIDI bytes into events (running status, real-time bytes anywhere,
// system exclusive skipped, Song Position Pointer as status 0xF2, a note-on of
// velocity 0 as a note-off of velocity 64). Writes at most capacity events and
// answers how many; the parser state carries over to the next call.
uint32_t parseMidiBytes(MidiParser* parser, const uint8_t* bytes, uint32_t length, double time, uint16_t device,
                        MidiEvent* out, uint32_t capacity);

// Back to the first state (tests only).
void resetMidiDevices(MidiDevices* devices);

}  // namespace kv
