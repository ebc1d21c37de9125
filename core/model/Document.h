#pragma once

#include <cstdint>

#include "core/audio/plugins/PluginBank.h"
#include "core/audio/effects/SoundBank.h"
#include "core/audio/engine/TimeMaps.h"
#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/base/Check.h"
#include "core/io/song/ControlsTables.h"
#include "core/io/song/KeptJson.h"
#include "core/model/Components.h"
#include "core/model/EntityStore.h"
#include "core/model/KitTable.h"
#include "core/model/MediaSources.h"
#include "core/model/MeterMap.h"
#include "core/model/PracticeRecords.h"
#include "core/model/ReadRecords.h"
#include "core/model/Records.h"
#include "core/model/RowIndex.h"
#include "core/model/ScoreRecords.h"
#include "core/model/SoundRecords.h"
#include "core/model/TempoMap.h"
#include "core/model/TimeRecords.h"
#include "core/model/TrackRecords.h"
#include "core/read/ReadSheets.h"
#include "core/smart/SmartPartCache.h"
#include "core/ui/score/SongFonts.h"

namespace kv {

struct StringLayout;
struct ChangeSet;

// A clip content as the Document keeps it: the row, its notes and chords
// (entity handles kept sorted, see putEntity) and a revision that rises
// whenever the clip's row, lists or slurs change.
struct StoredClip : ClipContent {
    Array<uint64_t> notes;   // by (start, string or 255, slot index)
    Array<uint64_t> chords;  // by (start, slot index)
    uint32_t revision;
};

// An automation lane with the revision views redraw it by.
struct StoredLane : AutomationLane {
    uint32_t revision;
};

// An automation clip with its points sorted by (tick, slot index).
struct StoredAutoClip : AutoContent {
    uint32_t revision;
    Array<uint64_t> points;
};

// A recording's map from song seconds (first) to media seconds (second).
struct RecordingMap {
    uint32_t recording;
    uint8_t identity;
    double startRate;
    double endRate;
    Array<TimePoint> points;
};

// One automation point as a lane plays it: the clip repeated across a placement.
struct LaneSegment {
    uint64_t point;
    uint32_t placement;
    uint32_t zero;
    int64_t tick;  // song tick
};

// Segments one lane may yield; a span of billions of repetitions stops here.
constexpr uint32_t kMaxLaneSegments = 1u << 22;

// A note's place in the strum of its chord: rank from the first string
// struck, how many notes strum with it and the range of their keys
// (-string for fretted notes, else the pitch).
struct StrumRank {
    uint32_t rank;
    uint32_t count;
    int32_t lowest;
    int32_t highest;
};

// How one note of a clip joins the next under its slurs.
struct SlurLegato {
    uint32_t flags;      // kLegato... bits
    uint32_t direction;  // 0, 1 rising or 2 falling from the slur's last note on its string
    int64_t nextStart;   // start of the note it is slurred to
};
constexpr uint32_t kLegatoInside = 1;  // inside a slur, after its first note
constexpr uint32_t kLegatoToNext = 2;  // slurred to a next note
constexpr uint32_t kLegatoLast = 4;    // last note of a slur

// Steps a playlist holds at most.
constexpr uint32_t kMaxPlaylistSteps = 64;

// Sync leader values.
constexpr uint8_t kSyncLeaderRecording = 0;
constexpr uint8_t kSyncLeaderTab = 1;

// Entity slots a handle may name; an image holds no more, so a handle from
// outside can never make the store grow past this.
constexpr uint32_t kMaxEntitySlots = 4194304;

// The song: every table of records, the entities, the maps and the pools.
// Used by one thread at a time; no locks.
struct Document {
    Allocator* allocator;
    EntityStore entities;

    Array<Track> tracks;
    Array<Voice> voices;
    Array<StoredClip> contents;
    Array<Placement> placements;
    TempoMap tempo;    // the points are the rows of kind 5
    MeterMap meters;   // the rows of kind 6

    MediaPool media;
    ImpulseBank impulses;
    FontPool fonts;
    PluginBank plugins;
    uint8_t hearWithoutPlugins;  // kept by the plugin layer; zero at init
    ReadSheets sheets;
    CaptureBank captures;
    KitTable kits;  // sample kits and instruments by id; ids come from nextId

    Array<RecordingPlacement> recordings;  // a picture recording always last
    Array<SyncPin> syncPins;
    Array<StoredLane> lanes;
    Array<Marker> markers;  // by (tick, id)
    Array<StoredAutoClip> autoContents;
    Array<AutoPlacement> autoPlacements;
    Array<KeySignature> keys;  // by bar
    Array<PatchNode> patches;  // by (owner, id)
    Array<PatchWire> wires;    // by (owner, id)
    Array<Bus> buses;
    Array<Send> sends;
    Array<ScoreStyle> styles;
    Array<Presentation> presentations;
    Array<Playlist> playlists;
    Array<PlaylistStep> playlistSteps;
    Array<Take> takes;
    Array<SongInfo> songInfos;
    Array<SmartPart> smartParts;
    Array<Tuplet> tuplets;
    Array<Slur> slurs;
    Array<Clef> clefs;
    Array<ReadBar> readBars;
    Array<IgnoreZone> ignoreZones;
    Array<Master> masters;
    Array<Layer> layers;

    Array<SmartPartCacheEntry> smartCache;
    SmartChordSpanCache chordSpanCache;
    Array<ControlMapping> controls;
    Array<MidiOutputRoute> outputs;
    Array<PracticeResult> practice;
    KeptJson kept;

    uint32_t playlistOn;  // playlist in use, 0 none
    uint8_t syncLeader;
    uint8_t synced;  // the synced tempo map is the one the song plays by
    TempoMap syncedTempo;
    Array<RecordingMap> recordingMaps;  // one per recording, in table order

    int64_t loopStart;
    int64_t loopEnd;
    uint8_t loopEnabled;
    uint8_t songId[16];  // a version-4 UUID; all zero = none yet
    uint8_t cover;       // 0 auto ... 6 title
    uint8_t from;        // 0 none, 1 read, 2 musicxml

    uint32_t nextId;
    uint32_t idEnd;  // 0 = no bound
    uint32_t revision;

    // Key to position for every table but the two maps.
    mutable RowIndex index[kRecordKindCount + 1];

    void init(Allocator* a);
    void free();

    // Position (table order) of the row of that kind and key, or -1; outCount
    // gets the table's row count (0 for a kind outside 1..31).
    int32_t find(uint32_t kind, uint32_t key, uint32_t* outCount) const;
    // Copies the row image into out (recordSize(kind) bytes); false, out
    // untouched, when there is no such row.
    bool get(uint32_t kind, uint32_t key, void* out) const;

    // Inserts, replaces (row) or deletes (null) the row with that key; answers
    // whether it existed. Keeps every table's order and derived state and
    // raises `revision`. Structural misuse is fatal; row contents are the
    // validators' business, except a replaced track row.
    bool put(uint32_t kind, uint32_t key, const void* row, void* oldOut, int32_t* outIndex, uint32_t at);
    // Brings an entity to life, replaces or (next null) deletes it; answers
    // whether it was alive. Every new snapshot must pass isRecordValid.
    bool putEntity(uint64_t id, const EntitySnapshot* next, EntitySnapshot* prevOut);
    // A handle no live entity has; putEntity brings it to life under exactly it.
    void newEntityId(uint64_t* out);
    // n such handles, each in a slot of its own, for putEntities.
    void newEntityIds(uint64_t* out, uint32_t n);

    // Many changes at once, each as the single put would make it, in the
    // given order; for imports, pastes and big edits, where one put after
    // another would move the rest of a long list or table every time.
    // putEntities: n entities put (next[i]) or, with next null, deleted;
    // prevOut and existedOut (n each, may be null) get what putEntity gives;
    // answers how many existed. putRows: n rows of one kind, each keyed by
    // its first word and put at the table's own place; oldOut (n row images)
    // and outIndex (n) as put gives them, may be null; answers how many keys
    // existed. deleteRows: the same for deleting n keys.
    uint32_t putEntities(const uint64_t* ids, const EntitySnapshot* next, uint32_t n, EntitySnapshot* prevOut,
                         uint8_t* existedOut);
    uint32_t putRows(uint32_t kind, const void* rows, uint32_t n, void* oldOut, int32_t* outIndex);
    uint32_t deleteRows(uint32_t kind, const uint32_t* keys, uint32_t n, void* oldOut, int32_t* outIndex);

    bool hasSongId() const;
    bool setLoop(int64_t start, int64_t end, bool enabled);
    void setSyncLeader(uint8_t leader);
    void rebuildSyncTempo();
    // The recording the song follows: a pinned video-only one first, else the
    // first pinned one; 0 when none.
    uint32_t pinnedRecording() const;
    // The video the song shows: the pinned recording when it is a video
    // without audio, else the first such recording, pinned or not; 0 for none.
    uint32_t videoRecording() const;
    // A recording's pins by tick (taps smoothed), at most min(max, 4096).
    uint32_t collectPins(uint32_t recording, int64_t* ticks, double* seconds, uint32_t max) const;

    // Hands out the next record id; fatal when the id block is used up.
    uint32_t takeNextId() {
        KV_CHECK(!idEnd || nextId < idEnd);
        return nextId++;
    }
    // Confines new ids to participant n's block [n << 20, (n + 1) << 20) of a
    // shared song (n 1..2047), past every id already used there; any other n,
    // or a full block, lifts the bound and moves nextId past every id in use.
    void useIdBlock(uint32_t participant);
    // Puts an automation clip {laneId, length} and its placement at start;
    // answers the clip's id. Records nothing in a History.
    uint32_t newAutomation(uint32_t laneId, int64_t start, int64_t length);

    // Row builders: fill a fresh track row (id from nextId) for the caller to put.
    Track* makeStringTrack(Track* out, const char* name, uint32_t tuningPreset);
    Track* makeDrumTrack(Track* out, const char* name, uint32_t kit);
    Track* makeKeysTrack(Track* out, const char* name, uint32_t program, uint32_t low, uint32_t high);
    Track* makeAudioTrack(Track* out, const char* name);
    Track* makeChordsTrack(Track* out, const char* name);

    // Direct appenders for building a song outside any History step: no
    // validation beyond their own checks and no revision.
    uint32_t addStringTrack(const char* name, uint32_t tuningPreset);
    uint32_t addDrumTrack(const char* name, uint32_t kit);
    uint32_t addVoice(uint32_t trackId);
    uint32_t addClip(uint32_t trackId, int64_t length);
    uint32_t addPlacement(uint32_t voiceId, uint32_t clipId, int64_t start);

    // The technique on lane toLane with the letter of `technique` on fromLane:
    // 0 when none matches, -1 when t is no drum track or toLane has no known piece.
    static int32_t drumTechniqueOnLane(const Track& t, uint32_t fromLane, uint32_t technique, uint32_t toLane);

    // Pitch of a position, -1 when it cannot sound.
    int32_t pitchAt(uint32_t clip, uint32_t string, int32_t fret) const;
    int32_t playablePitch(uint32_t clip, uint32_t string, int32_t fret) const;
    int32_t gracePitch(uint32_t clip, const GraceNote& grace) const;
    // Checks (write false) or refreshes (write true) the pitch of every fretted
    // note of a track from its row.
    bool refreshTrackPitches(uint32_t trackId, bool write);
    // Adapts the graces of `after` to a note that moved from `before` (held in fromDoc).
    void followGraces(const Document& fromDoc, const EntitySnapshot& before, EntitySnapshot* after) const;

    // Validators of single rows, pure checks made by writers before put.
    bool isLaneValid(const AutomationLane& lane) const;
    bool isSmartPartValid(const SmartPart& part) const;
    bool isRhythmValid(const Tuplet& tuplet, bool checkOverlap) const;
    bool isSlurValid(const Slur& slur) const;
    bool isClefValid(const Clef& clef) const;
    bool isReadBarValid(const ReadBar& bar) const;
    bool syncPinAllowed(uint32_t recording, int64_t tick, double seconds, uint32_t excludedPin) const;

    // Automation: the lane of a placement's clip (0 when missing), the placement's
    // length (its span, else its clip's), the last placement of a lane covering
    // a tick, and every point of a lane as placed, by (tick, placement, slot).
    uint32_t laneOfPlacement(const AutoPlacement& p) const;
    int64_t automationPlacementLength(const AutoPlacement& p) const;
    const AutoPlacement* automationPlacementAt(uint32_t laneId, int64_t tick) const;
    void laneSegments(uint32_t laneId, Array<LaneSegment>* out) const;

    // Linked clips. linkedPlacementCount: the placements showing the
    // placement's clip content (1 when not linked, 0 when the placement is
    // missing). isLinkedCopy: another placement of that clip starts earlier,
    // or at the same tick with a smaller id. linkedAutomationCount: the same
    // count for an automation placement. automationLanesCompatible: both lanes
    // exist with the same target and the same wide bit, so clips may move
    // between them.
    uint32_t linkedPlacementCount(uint32_t placement) const;
    bool isLinkedCopy(uint32_t placement) const;
    uint32_t linkedAutomationCount(uint32_t placement) const;
    bool automationLanesCompatible(uint32_t laneA, uint32_t laneB) const;

    // Sound graphs: an owner's nodes and wires are contiguous runs.
    uint32_t patchesOf(uint32_t owner, const PatchNode** first) const;
    uint32_t wiresOf(uint32_t owner, const PatchWire** first) const;
    const PatchNode* patchOfType(uint32_t owner, uint32_t kind) const;
    // The nodes between the owner's source and output along the lowest wires.
    uint32_t patchChain(uint32_t owner, const PatchNode** out, uint32_t max) const;
    uint32_t soundSlotsOf(uint32_t track) const;
    uint32_t sourceKit(uint32_t owner) const;
    uint32_t takesMode(uint32_t owner) const;
    double sourceWidth(uint32_t owner) const;
    double sourceAttack(uint32_t owner) const;
    const char* patchName(const PatchNode& node) const;
    // Sound choices read from a track's graph. trackAmpPreset: -1 without an
    // active amp, -2 for settings no amp preset has, else the preset's index.
    int32_t trackAmpPreset(uint32_t track) const;
    uint32_t instrumentKitId(uint32_t track) const;
    uint32_t drumKitId(uint32_t track) const;
    bool isTrackDoubled(uint32_t track) const;
    bool isTwelveString(uint32_t track) const;
    // Whether a drum track's graph reads as stems (true before it has one).
    bool stemsShown(uint32_t track) const;
    // The track's sound added to the saved sound presets under the name.
    bool saveSoundPreset(uint32_t track, const char* name) const;

    // Score style of a presentation: the song's style with its groups laid over.
    ScoreStyle styleForPresentation(const Presentation& p) const;
    // Drawing slots of the style's four custom fonts (0 for none).
    void customFontFaces(const ScoreStyle& style, uint8_t out[4]) const;

    // By id, each the stored row or null; valid until that table changes.
    const Track* trackById(uint32_t id) const;
    const Voice* voiceById(uint32_t id) const;
    const StoredClip* clipById(uint32_t id) const;
    const Placement* placementById(uint32_t id) const;
    const RecordingPlacement* recordingById(uint32_t id) const;
    const SyncPin* syncPinById(uint32_t id) const;
    const StoredLane* laneById(uint32_t id) const;
    const Marker* markerById(uint32_t id) const;
    const StoredAutoClip* automationClipById(uint32_t id) const;
    const AutoPlacement* automationPlacementById(uint32_t id) const;
    const PatchNode* patchById(uint32_t id) const;
    const PatchWire* wireById(uint32_t id) const;
    const Bus* busById(uint32_t id) const;
    const Presentation* presentationById(uint32_t id) const;
    const Playlist* playlistById(uint32_t id) const;
    const PlaylistStep* playlistStepById(uint32_t id) const;
    const Take* takeById(uint32_t id) const;
    const SmartPart* smartPartById(uint32_t id) const;
    const Tuplet* tupletById(uint32_t id) const;
    const Slur* slurById(uint32_t id) const;
    const Clef* clefById(uint32_t id) const;
    const ReadBar* readBarById(uint32_t id) const;
    const IgnoreZone* ignoreZoneById(uint32_t id) const;
    const Layer* layerById(uint32_t id) const;

    const Track* trackAt(uint32_t i) const { return &tracks[i]; }
    const Bus* busAt(uint32_t i) const { return &buses[i]; }
    int32_t chordsTrackIndex() const;
    const Track* trackOfClip(uint32_t clip) const;
    // The strings or lanes of track `index` for choosing where a pitch is
    // played (core/analysis/StringLayout.h); an empty layout past the tracks.
    void stringLayout(uint32_t index, StringLayout* out) const;
    const KeySignature* keyAtBar(uint32_t bar) const;
    const Send* sendOf(uint32_t track, uint32_t bus) const;
    const Layer* layerByName(const char* text) const;
    const ScoreStyle* style() const;
    const SongInfo* songInfo() const;
    uint32_t masterVolume() const;
    const RecordingMap* recordingMapById(uint32_t id) const;
    // Latest song second at which a recording's media ends, 0 for none.
    double recordingsEndSeconds() const;
    const MidiOutputRoute* midiOutputOf(uint32_t track) const;
    bool isTrackOrBus(uint32_t id) const;

    // The tempo map the song plays by: the synced one while a recording leads.
    const TempoMap& effectiveTempo() const { return synced ? syncedTempo : tempo; }

    // Song and clip timing. placementLength: the span, else the clip's length,
    // 0 when the clip is missing. songEndTick: the latest placement end, 0 for
    // none. loopsBefore: passes of the clip on that voice begun before the tick.
    int64_t placementLength(const Placement& p) const;
    int64_t songEndTick() const;
    uint64_t loopsBefore(uint32_t voice, uint32_t clip, int64_t tick) const;
    // Seconds of `bars` bars of count-in at the meter and tempo at the tick,
    // compound meters counted in dotted beats.
    double countInSeconds(int64_t tick, uint32_t bars, double speed) const;

    // Playlists; steps are listed by (order, id). playlistStepsOf takes the
    // first `max` steps in table order, writes them sorted and answers how
    // many the playlist has.
    uint32_t playlistStepsOf(uint32_t playlist, PlaylistStep* out, uint32_t max) const;
    // A step's ticks, from its marker's section when it has one; whether 0 <= start < end.
    bool stepBounds(const PlaylistStep& step, int64_t* start, int64_t* end) const;
    // The index-th step in step order: its bounds and its speed as a factor.
    bool playlistStep(uint32_t playlist, uint32_t index, int64_t* start, int64_t* end, double* speed) const;
    // Index of the first step of the playlist in use whose bounds hold the tick, -1 for none.
    int32_t activeStepAt(int64_t tick) const;

    // Rows in force; null when none.
    const KeySignature* keyAt(uint32_t bar) const;
    const Marker* markerAt(int64_t tick) const;
    // Null also when the clef in force is the automatic one.
    const Clef* clefAt(uint32_t track, uint32_t staff, uint32_t bar) const;
    const SmartPart* wholeSongSmartPart(uint32_t track) const;
    // The band's style: the one every whole-song Smart part shares, 0 when
    // there is none or two of them differ.
    uint8_t commonSmartStyle() const;
    // The placement's takes by number (ties in table order), at most max.
    uint32_t takesOf(uint32_t instance, const Take** out, uint32_t max) const;

    // Notes on strings. notesPastMaxFret: notes of a strings track fretted
    // below 0 or past its maxFret. noteOnStringNear: the next (after) or
    // previous note on the note's string in its clip, 0 when none.
    uint32_t notesPastMaxFret(uint32_t track) const;
    uint64_t noteOnStringNear(uint64_t note, bool after) const;
    bool prevNoteOnString(uint64_t* out, uint64_t note) const;

    // Position in the clip's note list of the first note starting at or after
    // the tick (the list is sorted by start): O(log n).
    uint32_t noteIndexFrom(const StoredClip& clip, int64_t tick) const;

    // Strums, rasgueado and slurs of note `index` of a clip's note list.
    bool strumRank(uint32_t clip, uint32_t index, StrumRank* out) const;
    int64_t strumOffset(uint32_t clip, uint32_t index) const;
    bool rasgueadoRank(uint32_t clip, uint32_t index, uint32_t* rank, uint32_t* count) const;
    // Both ends alive in the slur's clip at different starts, the earlier first.
    bool slurEnds(const Slur& slur, uint64_t* first, uint64_t* last, int64_t* firstStart, int64_t* lastStart) const;
    // One entry per note of the clip; false (and empty) when no slur applies.
    bool slurLegato(uint32_t clip, Array<SlurLegato>* out) const;
    // Ticks by which the last note of a slur is cut short when played.
    static int64_t slurReleaseGap(int64_t length);

    // One value for everything a person edits (not the loop, the song id,
    // the cover, the sync state, pools, kits, sheets or caches).
    uint64_t contentHash() const;
    // The notes of [start, start + length) of a clip, independent of note
    // order and of where the clip lies; 0 when the clip does not exist.
    uint64_t clipRangeHash(uint32_t clip, int64_t start, int64_t length) const;

    // Rows made against another copy of the song (merges, changes taken
    // back, live sessions). rowFits: the row is valid by itself and every row
    // it names exists. mayApplyRow: whether a put (row) or delete (null) may
    // happen now, so that put never stops the program on it.
    // firstBrokenReference: the first reference between rows left broken, as
    // an English sentence, or null.
    bool rowFits(uint32_t kind, uint32_t key, const void* row) const;
    bool mayApplyRow(uint32_t kind, uint32_t key, const void* row) const;
    const char* firstBrokenReference() const;
    // The names the live session uses for the last two.
    bool mayPutRow(uint32_t kind, uint32_t key, const void* row) const { return mayApplyRow(kind, key, row); }
    const char* brokenLinkText() const { return firstBrokenReference(); }

    // Rows of table kind 1..31 (0 for any other kind) and the key of the
    // i-th one in table order (fatal past the end); the song image and the
    // comparison of two versions walk the tables through them.
    uint32_t rowCount(uint32_t kind) const;
    int32_t rowKeyAt(uint32_t kind, uint32_t i) const;
    // Fills set with the differences between two versions of a song,
    // row by row and entity by entity (core/edit/changes/ChangeSet.h).
    static void diff(const Document& before, const Document& after, Allocator* scratch, ChangeSet* set);
    // A live-session participant's id lane: useIdBlock under the image's name.
    void claimIdLane(uint32_t lane) { useIdBlock(lane); }

    // Kept song-file track elements.
    uint32_t keptTrackCount() const;
    const KeptJsonEntry* keptTrack(uint32_t n) const;
    uint32_t keptTracksHash() const;
};

// The stored track may change only in ways every note of it survives.
bool isTrackRowValid(const Document& doc, const Track& t);
// The same checks without the stored row: the fields agree with the kind and
// every note already filed under t's id keeps a pitch.
bool isTrackContentValid(const Document& doc, const Track& t);
// Whether a snapshot may be stored in the Document.
bool isRecordValid(const Document& doc, const EntitySnapshot& s);

}  // namespace kv
