#pragma once

// The real-time player of one song. The UI thread creates it, posts commands,
// reads its status and meters and runs `update` once a frame; the audio thread
// calls `render` once a block. The two meet only through the command ring,
// the release ring, the performance mailbox, the status block under its
// sequence counter and the atomic meter cells; every other field belongs to
// one thread (marked UI or audio below). Everything the audio thread touches
// is allocated by `init` or arrives ready-made, so render never allocates,
// frees, locks or waits.

#include <atomic>
#include <cstdint>

#include "core/audio/engine/EngineTransport.h"
#include "core/audio/engine/SpscRing.h"
#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/audio/performance/Performance.h"
#include "core/base/Allocator.h"
#include "core/model/Patch.h"

namespace kv {

struct Document;
struct MeterMap;
struct ClipPlayer;
struct DeviceGraph;
struct ChannelSplit;
struct SampleKit;
struct TimeStretcher;
struct MidiEvent;
struct PluginOps;

// A plugin node's share of real time since the last look.
struct PluginLoad {
    int32_t nodeId;  // the patch node's id
    float load;      // seconds in the plugin / seconds of the frames it processed
};

// Instrument slots and MIDI channels: the instruments' own counts.
constexpr uint32_t kEngineInstruments = kInstrumentPlaces;
constexpr uint32_t kEngineChannels = kInstrumentChannels;

constexpr uint32_t kEngineCommandSlots = 256;
constexpr uint32_t kEngineReleaseSlots = 64;
constexpr uint32_t kEngineGraphSlots = 25;
constexpr uint32_t kSoundingNotes = 128;
constexpr uint32_t kLiveNotes = 32;
constexpr uint32_t kInputRoutes = 8;
constexpr uint32_t kReleaseOverflow = 8;
constexpr uint32_t kPlayedEvents = 256;
constexpr uint32_t kEntryMeters = 64;
constexpr uint32_t kBusMeters = 8;
constexpr uint32_t kStatusCells = 9;
constexpr uint32_t kStatusAttempts = 64;
constexpr double kMinSpeed = 0.25;
constexpr double kMaxSpeed = 2.0;

enum EngineCommandKind : uint32_t {
    kCommandPlay = 1,
    kCommandStop = 2,
    kCommandLocate = 3,
    kCommandInstrument = 4,
    kCommandMetronome = 5,
    kCommandSpeed = 6,
    kCommandGraph = 7,
    kCommandDeviceParameter = 8,
    kCommandPlaylistStep = 9,
    kCommandStageRoute = 10,
    kCommandRoutes = 11,
    kCommandRunOn = 12,
    kCommandLiveInputTrack = 13,
    kCommandHold = 14,
    kCommandSilenced = 15,
    kCommandNoteNow = 16,
    kCommandFollow = 17,
    kCommandCompensation = 18,
    kCommandPluginParameter = 19,
    kCommandLayer = 20,
};

// One request of the UI thread; fields a kind does not use are 0.
struct EngineCommand {
    uint32_t kind;
    uint32_t serial;
    double a;
    void* object;  // owned by the audio thread once pushed
    int32_t i0;
    int32_t i1;
    union {
        double c;
        uint64_t mask;  // kind 15
    };
    double d;
};
static_assert(sizeof(EngineCommand) == 48);

enum ReleaseKind : uint32_t {
    kReleasePerformance = 1,
    kReleaseInstrument = 2,
    kReleaseGraph = 3,
    kReleaseCompensation = 4,
};

// An object the audio thread no longer uses, for the UI thread to free.
struct ReleaseItem {
    uint32_t kind;
    void* object;
};
static_assert(sizeof(ReleaseItem) == 16);

// A delay line the audio thread runs samples through: each sample is
// exchanged with the one at the position, which then advances.
struct DelayRing {
    float* samples;  // null when length is 0
    uint32_t length;
    uint32_t position;
};

constexpr uint32_t kCompensationRings = 75;
constexpr uint32_t kRingSlot = 0;            // 9, interleaved, one per instrument slot
constexpr uint32_t kRingChannelGraph = 9;    // 2 per channel, left then right, after its graph
constexpr uint32_t kRingChannelDry = 41;     // 16, interleaved, a channel heard without its graph
constexpr uint32_t kRingMainMix = 57;        // interleaved
constexpr uint32_t kRingBus = 58;            // 2 per bus, left then right
constexpr uint32_t kRingOutput = 74;         // interleaved, what bypasses the compensation

// Makes every path through the mix equally late: built on the UI thread when
// the slots' latencies change, posted with command 18.
struct DelayCompensation {
    Allocator* allocator;
    uint32_t channelLatency;
    uint32_t busLatency;
    uint32_t masterLatency;
    uint32_t totalLatency;
    DelayRing rings[kCompensationRings];
    float* buffer;
    uint32_t bufferLength;
};

// Delays count samples through the ring in place; a ring of length 0 is skipped.
void delayThrough(DelayRing* ring, float* samples, uint32_t count);
// Frees a compensation with its buffer; null is ignored. UI thread.
void releaseCompensation(DelayCompensation* compensation);

enum PlaybackState : uint32_t { kStopped = 0, kPlaying = 1, kCountingIn = 2 };

struct PlaybackStatus {
    double blockTime;
    double songSeconds;
    uint32_t state;
    uint32_t lastSerial;
    uint64_t framesRendered;
    double secondsPlayed;
    double speed;
    uint32_t stepByte;
    uint32_t pass;
    uint32_t stepCount;
    double pendingStartTime;
    uint32_t countInBars;
};

// A note played from a MIDI input or a now-note without a string.
struct PlayedEvent {
    double time;
    double blockTime;
    uint16_t port;
    uint8_t pitch;
    uint8_t string;
    uint8_t legato;
    uint8_t velocity;
};

struct InputRoute {
    int32_t trackId;
    int16_t port;  // -1 every device
};

// An instrument note waiting for its end; the first five fields are the
// event's identity, looked up again in every new performance.
struct SoundingNote {
    uint64_t note;
    int32_t source;
    uint8_t channel;
    uint8_t pitch;
    uint8_t track;
    uint8_t string;
    uint16_t pass;
    uint8_t slot;
    uint8_t part;
    int16_t copy;
    double endSeconds;
};

// A note played now (command 16) or from a MIDI input.
struct LiveNote {
    int16_t port;  // -1 a now-note
    uint8_t inputChannel;
    uint8_t key;
    uint8_t track;
    uint8_t slot;
    uint8_t channel;
    uint8_t string;
    uint8_t pitch;
    uint32_t countdown;  // frames until released, 0 until released otherwise
};

// A loaded sample kit the engine's song uses, one reference held.
// What the UI thread remembers of the graph it last posted to a slot: the
// owner, the owner's node rows as sent and the compiled nodes' ids in run
// order. Parameter values that differ from these rows travel as parameter
// commands; the rest of a change compiles a new graph.
struct TrackSlot {
    int32_t ownerId;  // -1 none
    uint32_t nodeCount;
    PatchNode nodes[kMaxPatchNodes];
    int32_t nodeIds[kMaxPatchNodes];
    uint32_t nodeIdCount;
};

struct KitEntry {
    int32_t kitId;
    SampleKit* kit;
};

constexpr uint32_t kEngineKits = 16;
constexpr uint32_t kEngineNameBytes = 1024;

// The reading state of a recording that plays through a time stretcher.
struct RecordingStream {
    int32_t id;  // the recording's placement
    uint8_t active;
    double readPosition;     // recording seconds
    double fadeOutPosition;  // recording seconds, the loop end's side of a wrap
    int32_t fadeFramesLeft;
};

constexpr uint32_t kRecordingStreams = 8;

// A note sounding on a MIDI output; bends are 14-bit, 8192 the centre.
struct MidiOutSounding {
    double end;
    uint16_t port;
    uint8_t channel;
    uint8_t pitch;
    uint32_t zero;
    double start;
    double nextBend;  // +infinity: no more bends
    uint32_t firstPoint;
    uint16_t pointCount;
    uint16_t bend;
};

constexpr uint32_t kMidiOutSounding = 256;
constexpr uint32_t kMidiControlMemory = 64;

// The metronome's one click generator.
struct ClickVoice {
    uint32_t framesLeft;
    uint32_t length;
    uint8_t sound;
    uint8_t level;
    float gain;
    float phase[2];
    float phaseStep[2];
    float lastNoise;
    uint32_t noiseState;
    float sampleRate;

    void start(uint8_t sound, uint8_t level, bool accent, float volume, float rate);
    // Adds the click onto interleaved stereo; never allocates.
    void render(float* out, uint32_t frames);
};

// Where the count-in stands at a time.
struct ClickPos {
    uint32_t beatsLeft;
    uint32_t beatInBar;
    uint32_t beatsPerBar;
    float phase;
};

struct BeatGrid;
ClickPos* nextClickAt(ClickPos* out, const BeatGrid* grid, double endTime, double time);

// Byte 0 clicks per beat, byte 1 compound meters in dotted beats, byte 2 accent.
using ClickSettings = uint32_t;
ClickSettings clickSettingsFromPreferences();
// The tick of the next click at or after tick, and its level (0 bar, 1 beat, 2 subdivision).
double snapToBeat(const MeterMap* meters, double tick, const ClickSettings* settings, uint8_t* level);

struct AudioEngine {
    // Set once.
    Document* document;
    Allocator* allocator;
    double sampleRate;
    uint32_t blockSize;

    // UI thread.
    uint64_t performanceCount;
    uint64_t performanceHash;
    uint32_t commandSerial;
    uint8_t metronomeOn;
    std::atomic<uint8_t> offline;  // an offline render's thread reads it between kit decodes
    PerformanceOptions options;
    double speed;
    uint64_t graphPrints[kEngineGraphSlots];  // 0 no graph posted
    int32_t graphOwners[kEngineGraphSlots];
    uint32_t graphsPosted;  // slots holding a graph, as far as the UI thread posted
    uint32_t graphLatency[kEngineGraphSlots];        // of the graph last posted per slot
    uint32_t compensatedLatency[kEngineGraphSlots];  // what the compensation in use was built for
    uint32_t totalLatency;
    // The graph last posted per slot: the one the next compile borrows
    // plugins from and the plugin queries read (only fields fixed at compile).
    DeviceGraph* postedGraphs[kEngineGraphSlots];
    uint64_t failedPlugins[kEngineGraphSlots];  // bit per node whose plugin failure was counted
    uint32_t graphKitFlags;  // channel slots whose kit asks amps for no pickup stage
    TrackSlot trackSlots[kEngineGraphSlots];
    uint32_t pluginFailureCount;

    // Shared.
    std::atomic<Performance*> mailbox;
    SpscRing commands;
    SpscRing releases;
    std::atomic<uint32_t> statusSequence;
    std::atomic<uint64_t> statusCells[kStatusCells];
    std::atomic<float> entryMeters[kEntryMeters][2];
    std::atomic<float> busMeters[kBusMeters][2];
    std::atomic<float> masterPeak[2];
    std::atomic<float> nodeMeters[kEngineGraphSlots][64];  // gain reduction per graph node, dB
    // Per channel the patch synth's nine display values (float bits), then a validity word.
    std::atomic<uint32_t> channelInfo[kEngineChannels][10];
    std::atomic<uint32_t> lateBlocks;
    std::atomic<uint32_t> playedWrite;
    uint32_t playedRead;  // UI; published with a release store
    PlayedEvent playedEvents[kPlayedEvents];

    // Audio thread.
    Performance* performance;
    DelayCompensation* compensation;
    std::atomic<uint32_t> appliedLatency;
    float* aheadOutput;     // the block's output while the body renders ahead of the latency
    float* unlatentBuffer;  // interleaved stereo: clicks while rendering ahead
    InstrumentDevice* instruments[kEngineInstruments];
    uint8_t programSent[kEngineInstruments][kEngineChannels];  // 0xFF unset
    float* instrumentScratch;  // interleaved stereo, blockSize frames
    ClipPlayer* clipPlayer;    // instrument slot 7, made at init
    uint32_t fadeFrames;       // the loop's cross-fade, 8 ms of frames
    EngineTransport transportInfo;
    uint16_t graphMask;
    uint16_t instrumentChannels[kEngineInstruments];  // the channels each slot plays
    // What the instruments were last given per channel; NaN or 0xFF: unset.
    float patchSent[kEngineChannels][kSourceValues];
    float stringSent[kEngineChannels][5];
    float samplerSent[kEngineChannels][4];
    uint8_t doubleSent[kEngineChannels];
    float attackSent[kEngineChannels];
    float widthSent[kEngineChannels];
    DeviceGraph* graphs[kEngineGraphSlots];  // 0..15 channels, 16 master, 17..24 buses
    uint16_t multiInput;
    uint16_t processedChannels;
    uint16_t outputsGiven;       // channels whose instrument writes into channelBuffers
    float* mixBlock;             // every mix buffer below, one allocation
    float* channelBuffers[kEngineChannels];  // interleaved stereo, channels with sends
    float* busBuffers[kBusMeters];           // left block then right block
    float* masterScratch;                    // left block then right block
    ChannelSplit* channelSplit;
    float channelGain[kEngineChannels];
    float channelPan[kEngineChannels];
    float channelPeaks[kEngineChannels][2];
    float masterGainApplied;
    uint32_t mixSent[kEngineInstruments][kEngineChannels];  // silenced << 16 | pan << 8 | volume; ~0 unset
    int32_t automationSent[256];                            // INT_MIN or INT_MIN + 1: none
    int32_t automatedVolume[kEngineChannels];               // INT_MIN + 1: not automated
    int32_t automatedPan[kEngineChannels];
    uint8_t laneOverride[kEngineChannels][16];              // bits 0..3: volume, pan, tune, decay
    uint8_t laneOverrideValue[kEngineChannels][16][4];
    uint8_t automationTouched;
    uint8_t drumRoutesDirty;  // the drum instruments' part outputs must follow the graphs
    double lastTempoSent;
    uint8_t laneSlot[kEngineChannels];
    uint8_t laneSent[kEngineChannels][16][5];  // 0xFF unset
    uint8_t layerActive;  // levels apply while set
    float layerFadeSeconds;
    float layerFadeFrom[kEngineChannels];
    float layerFadeTo[kEngineChannels];
    float channelLevel[kEngineChannels];
    uint64_t layerFadeFrames;
    uint64_t layerFadeElapsed;
    uint8_t noteTriggerNodes;
    uint8_t busy;

    uint8_t playing;
    uint8_t metronomeSwitch;
    uint8_t loopOn;
    uint8_t runOn;
    uint8_t held;
    uint8_t letRing;
    uint8_t resumePending;
    uint8_t countInSilent;
    uint8_t midiChaseWanted;
    uint8_t midiClockRunning;
    int8_t stepMetronome;
    double playPosition;
    double pendingStartTime;
    double pendingStartPosition;
    uint32_t countInBars;
    uint32_t countInClicks;
    uint32_t countInClicksDone;
    uint32_t countInClicksPerBar;
    double countInFirstClick;
    double countInInterval;
    uint32_t step;
    uint32_t stepPass;
    double loopStart;
    double loopEnd;
    double userSpeed;
    double playSpeed;
    double blockHostTime;
    double holdTime;
    double resumeTime;
    struct {
        uint8_t on;
        double hostTime;
        double songSeconds;
        double rate;
    } followAnchor;
    struct {
        uint8_t on;
        uint8_t resetWanted;
        double hostTime;
        double secondsPlayed;
        double rate;
    } startAnchor;
    double secondsPlayed;
    uint64_t framesRendered;
    uint32_t segmentFrameOffset;
    uint32_t nextEventIndex;
    uint32_t nextMidiOutIndex;
    uint32_t midiOutNoteCount;
    MidiOutSounding midiOutNotes[kMidiOutSounding];
    double nextAutomationSend;
    int32_t midiControlSent[kMidiControlMemory];  // INT32_MIN: none sent
    double nextClockTick;
    double nextClockTime;
    RecordingStream recordingStreams[kRecordingStreams];
    uint32_t fadeFramesLeft;  // the straight recordings' cross-fade after a jump
    double fadeFromPosition;
    // Made by the UI thread (update) when stretching is needed, used by the
    // audio thread; the count is published after each one.
    TimeStretcher* recordingStretchers[kRecordingStreams];
    std::atomic<uint32_t> recordingStretcherCount;
    float* stretchIn[2];
    uint32_t stretchInFrames;
    float* stretchOut[2];
    // UI thread: the kits of the song and the name plugins see; the kits
    // the sample players last posted were made with (slot 5 drums, slot 6
    // melodic instruments).
    KitEntry kits[kEngineKits];
    uint32_t kitCount;
    SampleKit* postedDrumKits[kEngineChannels];
    SampleKit* postedInstrumentKits[kEngineChannels];
    uint8_t drumKitPlayerPosted;
    uint8_t instrumentPlayerPosted;
    char name[kEngineNameBytes];
    // MIDI input state kept for the engine's life.
    uint32_t lastFret;
    uint8_t pedal[16];
    uint16_t pedalMask;
    float channelBend[16][16];
    uint32_t lastSerial;
    uint64_t silencedTracks;
    uint16_t liveInputTrack;      // the track that plays the live input, 0 none
    uint64_t liveInputReadFrame;  // the live input's frame read next
    float* liveInputBuffer;       // mono, blockSize frames
    InputRoute inputRoutes[kInputRoutes];
    uint32_t inputRouteCount;
    InputRoute stagedRoutes[kInputRoutes];
    int32_t layerId;
    uint8_t layerPending;

    // Position anchor of the transport: a frame's song time is always
    // anchorPosition + frames since it x secondsPerFrame, so no drift builds up.
    double anchorPosition;
    uint64_t anchorFrames;
    double secondsPerFrame;
    double lastSegmentEnd;
    uint32_t controlPhase;
    double controlPosition;

    SoundingNote soundingNotes[kSoundingNotes];
    uint32_t soundingCount;
    // Song notes this block may still start: one a frame, and never fewer
    // than can sound at once. A song that asks for more (a loop of one tick
    // around a chord, a clip of one tick repeated) has the rest dropped, so
    // the work of a block stays bounded.
    uint32_t noteStartsLeft;
    LiveNote liveNotes[kLiveNotes];
    uint32_t liveCount;

    ReleaseItem releaseOverflow[kReleaseOverflow];
    uint32_t releaseOverflowCount;
    uint32_t silentFrames;
    uint64_t skippedFrames;

    double nextClickTime;
    double nextClickTick;
    uint8_t nextClickLevel;
    ClickVoice click;

    float dspLoad;
    float dspLoadPeak;

    // Lifetime (UI thread). init answers false, with nothing left allocated,
    // when a buffer or a built-in instrument cannot be made.
    bool init(Document* doc, Allocator* alloc, double rate, uint32_t maxBlock);
    void destroy();

    // Posters (UI thread): the command's serial, 0 when the ring is full.
    uint32_t seek(double seconds);
    uint32_t play(double seconds, double hostStart, int32_t countIn);
    uint32_t stop();
    uint32_t locate(double seconds);
    bool installInstrument(InstrumentDevice* instrument, int32_t slot);
    void setMetronome(bool on);
    uint32_t setSpeed(double newSpeed);
    void setKeyShift(int32_t semitones);
    uint32_t setPlaylistStep(int32_t step);
    uint32_t setInputRoutes(const InputRoute* routes, int32_t count);
    uint32_t setRunOn(bool on);
    uint32_t setLiveInputTrack(uint16_t trackId);
    uint32_t holdAt(double seconds, double resumeHostTime, bool ring);
    uint32_t setSilencedTracks(uint64_t mask);
    uint32_t playNote(int32_t trackId, uint8_t note, uint8_t velocity, uint8_t stringOrLane, uint8_t kitElement,
                      uint8_t articulation, double seconds);
    uint32_t setFollowAnchor(double hostSeconds, double songSeconds, double rate);
    uint32_t setLayer(int32_t layer, double fadeSeconds);
    // Hands a compiled graph (or null for dry) to graph slot 0..24; the old
    // one comes back through the release ring. False when the ring is full:
    // the graph is then handed back and destroyed here.
    bool postGraph(uint32_t slot, DeviceGraph* graph);
    // Sets parameter `index` of the node at run position `position` in the
    // slot's graph; 0 (nothing posted) for a full ring or an impossible target.
    uint32_t setDeviceParameter(uint32_t slot, uint32_t position, uint32_t index, float value);
    // Compiles the graphs whose fingerprint changed and posts them; where
    // only parameter values changed, posts those values alone.
    void updateGraphs();
    void postParameterChanges(uint32_t slot);
    void keepSlotNodes(uint32_t slot, int32_t owner, const DeviceGraph* graph);
    // Whether the melodic kit the track's Source asks for was recorded
    // through its pickup, so its amps skip theirs.
    bool recordedPickupKit(const Track& track) const;
    void updateCompensation();
    void installCompensation(DelayCompensation* fresh);
    // Where the click of a mix piece goes: out, or its place in unlatentBuffer while rendering ahead.
    float* unlatentFor(float* out);
    void setFocusTracks(const int32_t* ids, int32_t count);
    uint32_t post(EngineCommand* command);

    // Kits (UI thread): false for id 0 or a full table; a null kit removes
    // the id. The next update rebuilds with the new kit lists.
    bool setKit(int32_t kitId, SampleKit* kit);
    bool hasKit(int32_t kitId) const;
    uint64_t kitMemoryBytes() const;
    // Posts new sample players when the kits of the channels' first tracks
    // changed; a player that cannot be posted is tried again later.
    void updateKitPlayers();
    // Makes a drum-kit (slot 5) or melodic (slot 6) sample player for the
    // channels' kits and posts it; false when it cannot be made or posted.
    bool postKitPlayer(SampleKit* const row[kEngineChannels], bool melodic);
    // Offline only (the render thread may then read the kit table): reads
    // every streamed sample frame the players asked for, once per distinct
    // stream source; answers how many sources it decoded.
    uint32_t decodePendingKits();
    void setName(const char* text);

    // Plugin instances in the graphs last posted, found by the plugin
    // node's patch node id (UI thread). Failed instances answer as absent.
    // Stores the flag and tells every plugin; compiles from now on follow it.
    void setOffline(bool on);
    // The node's pluginStatus, or 4 when its instance failed; present says
    // whether such a node exists (0 when none).
    uint8_t pluginDeviceState(int32_t nodeId, bool* present) const;
    bool pluginHasEditor(int32_t nodeId) const;
    PluginOps* pluginInstance(int32_t nodeId) const;
    uint32_t pluginGuardSlot(int32_t nodeId) const;
    // Captures every live plugin's state into the song; answers how many
    // records changed (the document's revision rises once when any did).
    uint32_t savePluginStates();
    uint32_t pluginLoads(PluginLoad* out, int32_t max) const;
    // Command 19 to the live instance of a plugin state record; 0 without
    // posting when none plays it, it failed or it takes no parameters.
    uint32_t setPluginParameter(int32_t pluginId, int32_t index, double value);
    // The plugin watch of one slot's posted graph, once per update.
    void pollPlugins(uint32_t slot);

    // Read-outs (UI thread).
    bool status(PlaybackStatus* out) const;
    uint32_t takePlayedEvents(PlayedEvent* out, uint32_t max);
    void trackPeak(uint32_t index, float* left, float* right);
    void busPeak(uint32_t index, float* left, float* right);
    void takeMasterPeak(float* left, float* right);
    // The patch synth's nine values for the channel of track index `track`;
    // false when that channel has none.
    bool synthState(int32_t track, float out[9]) const;

    // Keeping in step with the song (UI thread).
    void update();
    void disposeRelease(const ReleaseItem& item);

    // Audio thread: the render entry and what it runs. None allocates, frees,
    // locks or waits.
    void render(float* out, uint32_t frames, double hostTime);
    void renderBlock(float* out, uint32_t frames, double hostTime);
    void renderBlockBody(float* out, uint32_t frames, double hostTime);
    void writeStatus(double blockTime);
    void processCommands();
    void applyCommand(const EngineCommand& command);
    void takePerformance();
    void applyStepState();
    void silenceMidiOut(double hostTime, bool stopClock);
    void pushRelease(uint32_t kind, void* object);
    void dropHoldAndFollow();
    void playFrom(const EngineCommand& command);
    void stopPlayback();
    void renderPlaying(float* out, uint32_t frames);
    void renderControlPeriods(float* out, uint32_t frames, uint64_t firstFrame);
    void handleLoopEnd(double segmentEnd, double oldLoopEnd, double hostNow, bool* stopped);
    void endTransport();
    void holdNow();
    bool metronomeActive() const;
    void scheduleNextClick();
    void startClick(uint8_t level);
    // The mix seam: writes (not adds) `frames` frames of every instrument and
    // the click into out.
    void mixChunk(float* out, uint32_t frames);
    void mixPiece(float* out, uint32_t frames);
    // Reads the piece's frames of the live input and hands them to the clip
    // player on the chosen track's channel; nothing while none is chosen.
    void readLiveInput(uint32_t frames);
    void mixBuses(float* out, uint32_t frames);
    void updateEntryMeters();
    void updateNodeMeters();
    void routeDrumParts();
    void renderMultiInputChannels(uint32_t slot, float* buffer, uint32_t frames);
    uint16_t multiInputChannels() const;
    void applyChannelMix(uint16_t mask);
    void installGraph(uint32_t slot, DeviceGraph* graph);
    uint64_t changeLayer(double fadeSeconds, bool fromCommand);
    void stepLayerFade();
    void syncChannels();
    // The Source parameters and string settings of each channel's first track,
    // each sent when it changed.
    void syncSourceParameters(const uint8_t firstTrack[kEngineChannels]);
    void forgetSourceParameters(uint32_t slot);
    // Automation at a control point of the transport, and its undoing.
    void applyAutomation(double seconds);
    void resetControllers(bool force);
    void sendChannelMix(uint32_t slot, const TrackPlay& track);
    void sendLane(uint32_t slot, const TrackPlay& track, uint32_t lane);

    // Notes (audio thread).
    InstrumentDevice* instrumentFor(uint8_t slot) const;
    // The slot that plays an instrument class (empty kit slots fall back to the drum synth), -1 none.
    int32_t playingSlot(uint32_t cls) const;
    void makeNoteStart(NoteEvent* out, const PerfEvent& event) const;
    void startEvent(uint32_t index);
    void releaseSounding();
    void releaseSoundingAt(uint32_t i);
    void releaseLiveAt(uint32_t i);
    void noteNow(const EngineCommand& command);
    void startNowNote(uint32_t track, uint8_t note, uint8_t velocity, uint8_t string, uint8_t element, uint8_t fret,
                      float seconds);
    void countDownLiveNotes(uint32_t frames);
    // The clip player's inputs (audio thread): the song time of the piece
    // about to be mixed, or out of the transport; a loop jump's cross-fade;
    // channels that must start reading afresh.
    void setClipTime(double seconds, bool inTransport);
    void clipLoopFade(double wrapped, double from);
    void restartClips();
    void notePlayed(const PlayedEvent& event);

    // MIDI output (audio thread): what falls due in [start, end) of a
    // segment beginning `frameOffset` frames into the transport's part of
    // the block; the devices brought into line at playPosition; the
    // automation lanes routed to MIDI at a song time.
    void sendMidiOut(double start, double end, uint32_t frameOffset);
    void sendMidiChase(double hostTime);
    void sendAutomationToMidi(double seconds, double hostTime);

    // Recordings (audio thread): adds every recording's sound for the song
    // time [start, end) to `frames` frames of out.
    void renderRecordings(float* out, uint32_t frames, double start, double end, bool looping);
    void renderStretchedRecording(uint32_t index, const RecordingPlay& r, float* out, uint32_t frames, double start,
                                  double end, bool looping);
    void readRecordingFrames(RecordingStream* s, const RecordingPlay& r, float* left, float* right, uint32_t count,
                             bool looping, double loopFrom, double loopTo);
    // UI thread: the recording stretchers a performance needs, made once.
    void makeRecordingStretchers(const Performance* built);
    void freeRecordingStretchers();

    // MIDI input (audio thread): the registry's waiting messages, one
    // message through the input routes, one message on one track.
    void pumpMidiInput();
    void handleMidiInput(const MidiEvent* m);
    void playMidiInput(const MidiEvent* m, uint32_t track);
    void forgetSentChannels(uint32_t slot);
};

// The core API's wrappers: null for a rate not above 0, a block size of 0 or
// memory that runs out; the first update has run when it answers.
AudioEngine* engineCreate(Document* doc, double rate, uint32_t blockSize);
void engineDestroy(AudioEngine* engine);

// The MIDI registry as the engine sees it: the output port a destination
// reaches (negative when none), and letting go of the registry's live-input
// engine when it is this one.
int32_t engineMidiDeviceInfo(uint32_t destination);
void forgetLiveMidiEngine(AudioEngine* engine);
// The registry seen from the audio thread of MIDI input: whether it names
// this engine, and a device slot's profile.
bool engineTakesMidiInput(const AudioEngine* engine);
bool midiInputIsDrumKit(uint32_t port);
bool midiInputLegato(uint32_t port);

// The open pitch of a string of a track, 0 when it has none.
uint8_t openPitchOf(const Performance* p, uint32_t track, uint8_t string);

}  // namespace kv
