#pragma once

#include <cstddef>
#include <cstdint>

#include "core/analysis/StringLayout.h"
#include "core/audio/engine/TimeMaps.h"
#include "core/audio/instruments/device/NoString.h"
#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/model/MeterMap.h"
#include "core/model/TempoMap.h"
#include "core/model/TrackRecords.h"

namespace kv {

struct Document;

// The compiled, playable form of a whole song. Built on the UI thread by
// buildPerformance, immutable afterwards, read by the audio thread, freed on
// the UI thread. Seconds are song seconds (before playback speed); ticks are
// 960 a quarter note.

// Which instrument plays a track.
enum InstrumentClass : uint8_t {
    kClassStringModel = 0,
    kClassSoundFont = 1,
    kClassDrumSynth = 2,
    kClassSoundFontDrums = 3,
    kClassPatchSynth = 4,
    kClassDrumKit = 5,
    kClassSampledInstrument = 6,
    kClassNoInstrument = 7,
    kClassProgram = 8,
};

// Event `part` values beside grace numbers 1..8.
constexpr uint8_t kPartNote = 0;
constexpr uint8_t kPartFretNoise = 240;
constexpr uint8_t kPartSmart = 241;


// Articulation bits the build uses on top of the Document's.
constexpr uint32_t kLegatoPending = 1u << 28;
constexpr uint32_t kShiftSlideTarget = 1u << 29;
constexpr uint32_t kLegatoSlideTarget = 1u << 30;
constexpr uint32_t kGeneratedEvent = 1u << 31;

constexpr uint32_t kEventPitchPoints = 16;
constexpr uint32_t kEventLevelPoints = 10;

// A point of a note's pitch curve (cents) or level curve (factor), seconds
// from the event start.
struct CurvePoint {
    float seconds;
    float value;
};

// One note to sound.
struct PerfEvent {
    double startSeconds;
    double endSeconds;
    int64_t startTick;
    int64_t endTick;
    uint64_t note;    // entity handle of the Document note; 0 for Smart part notes
    int32_t source;   // clip placement id (or Smart part id)
    uint8_t pitch;
    uint8_t velocity;  // 1..127
    uint8_t string;    // lane on drums; kNoString; bit 7 on fret-noise events
    uint8_t channel;
    uint8_t track;
    uint8_t part;    // kPartNote, grace 1..8, kPartFretNoise, kPartSmart
    uint16_t pass;   // repetition of the clip; Smart notes: high half of the note number
    uint8_t instrumentClass;
    uint8_t fret;    // fret-noise events: the size of the shift
    uint8_t kitElement;
    uint8_t muted;
    int16_t copy;    // tremolo, trill and rasgueado copies; Smart notes: low half of the number
    uint8_t technique;
    uint8_t reserved;
    uint32_t articulations;
    uint32_t pitchPointCount;
    CurvePoint pitchPoints[kEventPitchPoints];
    uint32_t levelPointCount;
    CurvePoint levelPoints[kEventLevelPoints];
};
static_assert(sizeof(PerfEvent) == 280);
static_assert(offsetof(PerfEvent, source) == 40 && offsetof(PerfEvent, pass) == 50);
static_assert(offsetof(PerfEvent, copy) == 56 && offsetof(PerfEvent, articulations) == 60);
static_assert(offsetof(PerfEvent, pitchPoints) == 68 && offsetof(PerfEvent, levelPoints) == 200);

// Values of the Source device the build itself reads.
constexpr uint32_t kSourceValues = 77;
struct SourceParam {
    static constexpr uint32_t kTakes = 0;
    static constexpr uint32_t kWidth = 1;
    static constexpr uint32_t kAttack = 2;
    static constexpr uint32_t kFretMute = 59;
    static constexpr uint32_t kKit = 63;
    static constexpr uint32_t kFretNoise = 64;
    static constexpr uint32_t kHumanize = 65;
    static constexpr uint32_t kSwing = 66;
    static constexpr uint32_t kSwingGrid = 67;
    static constexpr uint32_t kGroove = 68;
};

// One Document track as it plays.
struct TrackPlay {
    int32_t trackId;
    uint8_t channel;
    uint8_t program;
    uint8_t silenced;
    uint8_t instrumentClass;
    uint8_t kind;
    uint8_t kindExtra;
    uint8_t volume;
    int8_t pan;
    uint8_t doubled;
    uint8_t width;
    uint8_t attack;
    uint8_t midiOut;
    LaneMix lanes[16];  // the track row's drum lane mixes
    float source[kSourceValues];
};

struct RecordingPlay {
    const float* samples;
    uint64_t frames;
    double sampleRate;
    double offsetSeconds;
    float gain;
    int32_t placementId;
    uint32_t firstPoint;
    uint32_t pointCount;
    double slopeBefore;
    double slopeAfter;
    uint8_t straight;
    uint8_t reserved[7];
};

struct AudioClipPlay {
    const float* samples;
    uint64_t frames;
    double sampleRate;
    double startSeconds;
    double endSeconds;
    double sourceOffset;
    double fadeInSeconds;
    double fadeOutSeconds;
    float gain;
    uint8_t channel;
    uint8_t reserved[3];
};

struct BusPlay {
    int32_t busId;
    float gain;
    float pan;
    uint8_t reserved[4];
};

struct SendPlay {
    uint8_t channel;
    uint8_t bus;
    uint8_t reserved[2];
    float gain;
};

struct LayerPlay {
    int32_t layerId;
    float fadeSeconds;
    float level[16];
};

struct PlaylistStepPlay {
    double startSeconds;
    double endSeconds;
    double speed;
    uint32_t repeats;
    uint32_t flags;
    uint64_t mutedTracks;
};

struct MidiOutNote {
    double startSeconds;
    double endSeconds;
    uint16_t port;
    uint8_t channel;
    uint8_t pitch;
    uint8_t velocity;
    uint8_t perString;
    uint16_t pitchPointCount;
    uint32_t firstPitchPoint;
    uint32_t reserved;
};

struct MidiControlRoute {
    uint32_t lane;
    uint16_t port;
    uint8_t firstChannel;
    uint8_t channelCount;
    uint8_t wide;
    uint8_t reserved[3];
};

struct AutomationLanePlay {
    uint8_t track;
    uint8_t target;
    uint8_t number;
    uint8_t lane;
    uint32_t firstPoint;
    uint32_t pointCount;
    int32_t nodeId;
    float min;
    float max;
    float value;
    uint8_t stepped;
    uint8_t isSource;
    uint8_t reserved[2];
};

struct AutomationPointPlay {
    double seconds;
    int32_t value;
    uint8_t shape;  // 4 lets go of the target
    int8_t amount;
    uint8_t reserved[2];
};

constexpr uint32_t kMaxPlaySteps = 64;
constexpr uint32_t kMaxPlayBuses = 8;
constexpr uint32_t kMaxPlaySends = 128;
constexpr uint32_t kMaxPlayLayers = 8;

// Event limits: a song from outside cannot make the build take unbounded
// memory. Past kMaxPerfEvents further notes are left out and `truncated` is set.
constexpr uint32_t kMaxPerfEvents = 1u << 20;
// Notes looked at per event allowed (muted lanes and such make none), and
// automation points kept in all; past them the song is cut short too.
constexpr uint32_t kNoteVisitsPerEvent = 4;
constexpr uint32_t kMaxAutomationRecords = 1u << 22;
constexpr uint32_t kMaxPassesPerPlacement = 65535;
constexpr uint32_t kMaxStrokeCopies = 1024;
// Events carry a u8 track index; tracks past this one make no events.
constexpr uint32_t kMaxEventTracks = 256;

struct Performance {
    Allocator* allocator;
    uint64_t generation;
    Array<PerfEvent> events;      // in event order
    Array<uint32_t> eventIndex;   // identity hash: 0 empty, else event index + 1
    Array<TrackPlay> tracks;
    Array<StringLayout> layouts;
    Array<RecordingPlay> recordings;
    Array<AudioClipPlay> audioClips;
    Array<TimePoint> recordingPoints;
    TempoMap tempo;
    MeterMap meters;
    double loopStartSeconds;
    double loopEndSeconds;
    uint8_t loopOn;
    int8_t keyShift;
    uint8_t truncated;  // the song asked for more than the limits above: some of it is left out
    double songEndSeconds;
    PlaylistStepPlay steps[kMaxPlaySteps];
    uint32_t stepCount;
    uint8_t playlistRepeats;
    Array<MidiOutNote> midiOutNotes;
    Array<uint64_t> midiOutPitchPoints;
    Array<uint64_t> midiOutSetups;
    Array<MidiControlRoute> midiControlRoutes;
    Array<AutomationLanePlay> automationLanes;
    Array<AutomationPointPlay> automationPoints;
    BusPlay buses[kMaxPlayBuses];
    uint32_t busCount;
    uint32_t sendCount;
    SendPlay sends[kMaxPlaySends];
    uint16_t channelsWithSends;
    uint8_t plainMaster;
    float masterGain;
    uint32_t reserved;
    LayerPlay layers[kMaxPlayLayers];
    uint32_t layerCount;

    // Frees every array and the maps through their allocators, then the block; null is ignored.
    static void free(Performance* p);
    // Index of the first event starting at or after the time; the count when none. Audio thread.
    static uint32_t firstEventAt(const Performance* p, double seconds);
    // The same over midiOutNotes, a note within a nanosecond before counting as at it.
    static uint32_t firstMidiOutAt(const Performance* p, double seconds);
    // Index of the event of that identity, -1 when none; one hash probe run. Audio thread.
    static int32_t findEvent(const Performance* p, uint64_t note, int32_t source, uint16_t pass, uint8_t part,
                             int16_t copy);
};

// Answers the MIDI output port of a destination, negative when not available.
using MidiDeviceInfoFn = int32_t (*)(uint32_t destination);

// The engine settings the build reads; all zero is valid.
struct PerformanceOptions {
    int32_t onlyTrack;
    uint8_t noLoopNoPlaylist;
    uint8_t noAudio;
    uint8_t plainMaster;
    uint8_t realTime;
    int8_t keyShift;  // -12..12
    uint8_t reserved[3];
    int32_t focusTracks[8];
    int32_t drumKitIds[16];
    int32_t instrumentKitIds[16];
    uint16_t kitBits;
    uint8_t reserved2[2];
    int32_t programTracks[8];
    uint8_t programs[8];
    uint32_t audibleCount;
    int32_t audible[64];
    uint32_t reserved3;
    double endOverride;
    MidiDeviceInfoFn midiDeviceInfo;
};
static_assert(offsetof(PerformanceOptions, endOverride) == 480, "no hidden padding: the block is hashed");

// Compiles the whole song. Null alloc = the default allocator, null options
// = all zero. Never null: allocation failure is fatal.
Performance* buildPerformance(const Document* doc, Allocator* alloc, uint64_t generation,
                              const PerformanceOptions* options);

// Event order: start seconds, then track, string, source, pass, part and the
// note's slot index.
bool eventBefore(const PerfEvent& a, const PerfEvent& b);

// FNV-1a 64 of everything a Performance is built from; a new build is due
// when it changes.
uint64_t performanceFingerprint(const Document* doc, const PerformanceOptions* options);

// "Drums", "Bass", "Other", "Vocals" for 0..3, "" above.
const char* stemName(uint32_t stem);

// Value of an automation run at a time; false before the first point, on an
// empty run or where a point lets go.
bool automationValueAt(const AutomationPointPlay* points, uint32_t count, double seconds, double* out);

}  // namespace kv
