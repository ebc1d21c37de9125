#pragma once

#include <cstdint>

#include "core/edit/EditArguments.h"
#include "core/edit/History.h"
#include "core/edit/SlursAndLayers.h"
#include "core/model/Components.h"

namespace kv {

struct Document;
struct AutoPlacement;
struct Tuning;
struct NoteGroups;
struct TransposeResult;
struct PatchNode;
struct PatchWire;
struct PluginRef;

// Whether an instrument of the kit table (by its source text) brings its own
// amplifier sound, so the track's amps are bypassed while it plays.
struct AmpBypassTest {
    bool (*bringsOwnAmp)(void* user, const char* source);
    void* user;
};
struct SmartPart;

// The answer of every edit operation.
enum EditResult : int {
    kEditDone = 0,         // also when nothing needed to change (nothing recorded)
    kEditNoSuchThing = 1,  // handle not alive, or not the kind of entity the edit needs
    kEditRefused = 2,      // the Document refuses the result, or the position cannot sound
    kEditBadArgument = 3,  // a value out of range, a missing clip, a negative tick
};

// The undoable edit interface over one Document: each operation checks its
// arguments, builds the new row or entity, lets the Document validate it and
// writes it through the History.
//
// The single-note operations open no step of their own: inside a caller's
// step their change joins it; alone, the History wraps it in an unnamed step.
struct Editor {
    Document* doc;  // not owned
    History history;

    void init(Document* d);
    void free();

    EditResult addFrettedNote(uint32_t clip, int64_t start, int64_t length, int32_t string, int32_t fret,
                              int32_t velocity, uint64_t* out);
    // Slurs that end on the note are moved or removed with it.
    EditResult deleteNote(uint64_t note);

    EditResult setNoteStart(uint64_t note, int64_t tick);
    EditResult setNoteLength(uint64_t note, int64_t ticks);
    EditResult setVelocity(uint64_t note, int32_t velocity);  // clamped to 1..127
    EditResult setDetune(uint64_t note, int32_t cents);       // clamped to -100..100
    EditResult setNoteFlags(uint64_t note, uint32_t bits);     // 0 removes the articulations
    EditResult setNoteTechniqueChoice(uint64_t note, uint32_t value);
    // finger, pluck, hand; null or all zero removes the fingering.
    EditResult setFingering(uint64_t note, const uint8_t* fingering);
    // Offset of one score mark (0 dynamic, 1 words, 2 technique, 3 fingering).
    EditResult setNoteElementOffset(uint64_t note, uint32_t element, int32_t dx, int32_t dy);
    EditResult setNoteText(uint64_t note, const char* text);
    EditResult setLyric(uint64_t note, const char* syllable, bool hyphen);
    // Verse 0 is the base lyric, 1..4 the lines of Verses.
    EditResult setVerseLyric(uint64_t note, uint32_t verse, const char* syllable, bool hyphen);
    EditResult setNoteHints(uint64_t note, int32_t spell, int32_t stem, int32_t beam, int32_t staff);
    EditResult setNoteSpell(uint64_t note, int32_t spell);
    EditResult setFret(uint64_t note, int32_t fret);
    EditResult setString(uint64_t note, int32_t string, bool keepFret);
    EditResult setBend(uint64_t note, const Bend* bend);
    EditResult setGraces(uint64_t note, const Graces* graces);
    // The curve's flags, point count and points replace the note's curve of
    // that target and number; null drops it.
    EditResult setNoteMod(uint64_t note, uint8_t target, uint8_t number, const ModCurve* curve);
    EditResult setOrnament(uint64_t note, const Ornament* ornament);

    // Sets the syllables of a text on the clip's onsets from a tick on, one
    // step "Set Lyrics"; outCount gets the onsets used.
    EditResult setLyrics(uint32_t clip, int64_t fromTick, const char* text, uint32_t* outCount, uint32_t verse);

    // Reads a live note (NoteCore and NoteClip) into out, else kEditNoSuchThing.
    EditResult readNote(uint64_t note, EntitySnapshot* out) const;
    // Validates the snapshot and records it.
    EditResult writeNote(uint64_t note, const EntitySnapshot& s);

    // Time, markers, recordings, score look, playlists, keys and drum lanes, takes
    EditResult setTempo(int64_t tick, double bpm);
    EditResult setTempoRamp(int64_t tick, bool ramp);
    EditResult removeTempoChange(int64_t tick);
    EditResult setTimeSignature(uint32_t bar, uint32_t numerator, uint32_t denominator);
    EditResult togglePickup(bool pickup);
    EditResult removeTimeSignature(uint32_t bar);
    EditResult addMarker(int64_t tick, const char* name, uint32_t colour, uint32_t* out);
    EditResult moveMarker(uint32_t marker, int64_t tick);
    EditResult renameMarker(uint32_t marker, const char* name);
    EditResult setMarkerCue(uint32_t marker, const char* cue);
    EditResult setMarkerColour(uint32_t marker, uint32_t colour);
    EditResult deleteMarker(uint32_t marker);
    EditResult addRecording(uint32_t source, double start, uint32_t* out);
    EditResult addVideo(uint32_t source, double start, uint32_t* out);
    EditResult removeRecording(uint32_t recording);
    EditResult moveRecording(uint32_t recording, double start);
    EditResult setRecordingVolume(uint32_t recording, uint32_t volume);
    EditResult setRecordingMuted(uint32_t recording, bool muted);
    EditResult addSyncPin(uint32_t recording, int64_t tick, double seconds, uint32_t kind, uint32_t* out);
    EditResult moveSyncPin(uint32_t pin, int64_t tick, double seconds);
    EditResult setSyncPinKind(uint32_t pin, uint32_t kind);
    EditResult deleteSyncPin(uint32_t pin);
    EditResult deleteSyncPins(uint32_t recording);
    EditResult copySyncPins(uint32_t from, uint32_t to, double offset);
    // Pins on the bars from a recording's beat times (seconds in the media);
    // downbeats may be null.
    EditResult placeSyncPins(uint32_t recording, const double* beats, const uint8_t* downbeats, uint32_t count,
                             bool downbeatsOnly, uint32_t* outPlaced);
    EditResult setSongInfo(const SongInfo& info);
    EditResult setScoreStyle(const ScoreStyle& style);
    // A presentation row over the tracks with the default style and the next
    // id; false on a refused name or track list. Writes nothing.
    bool buildPresentation(const char* name, const uint32_t* trackIds, uint32_t count, Presentation* out);
    EditResult newPresentation(const char* name, const uint32_t* trackIds, uint32_t count, uint32_t* out);
    EditResult deletePresentation(uint32_t presentation);
    EditResult renamePresentation(uint32_t presentation, const char* name);
    EditResult setPresentationTracks(uint32_t presentation, const uint32_t* trackIds, uint32_t count);
    EditResult setPresentationStyle(uint32_t presentation, const ScoreStyle& style, uint32_t mask);
    EditResult setPresentationLook(uint32_t presentation, uint8_t flags, uint8_t theme);
    // type 0 none, 1 system break, 2 page break after the bar.
    EditResult setBreak(uint32_t presentation, uint32_t bar, uint32_t type);
    EditResult createScoreAndParts(uint32_t* outFullScore);
    EditResult newPlaylist(const char* name, uint32_t* out);
    EditResult deletePlaylist(uint32_t playlist);
    EditResult renamePlaylist(uint32_t playlist, const char* name);
    EditResult setPlaylistFlags(uint32_t playlist, uint8_t flags);
    // Inserted after the step `after` (0 or not in the playlist: at the end).
    EditResult addPlaylistStep(uint32_t playlist, const PlaylistStep& step, uint32_t after, uint32_t* out);
    EditResult changePlaylistStep(const PlaylistStep& step);
    EditResult deletePlaylistStep(uint32_t step);
    EditResult movePlaylistStep(uint32_t step, uint32_t position);
    EditResult addSpeedSteps(const PracticeRange& range, uint32_t fromSpeed, uint32_t toSpeed, uint32_t speedStep,
                             uint32_t repeats, bool finalHold, uint32_t* outPlaylist);
    EditResult addChunks(const PracticeRange& range, uint32_t barsPerChunk, uint32_t speed, uint32_t repeats,
                         uint32_t* outPlaylist);
    EditResult addBurst(const PracticeRange& range, uint32_t speed, uint32_t repeats, uint32_t* outPlaylist);
    EditResult addLearnIt(const PracticeRange& range, uint32_t track, uint32_t* outPlaylist);
    EditResult addLoopStep(const PracticeRange& range, uint32_t speed, uint32_t* outPlaylist);
    // Inside the caller's step: a playlist row (0 when the name cuts to
    // nothing) and a step appended at the end (false when refused or full).
    uint32_t addPlaylistRow(const char* name);
    bool appendPlaylistStep(uint32_t playlist, const PlaylistStep& step);
    EditResult setKeysRange(uint32_t track, uint8_t low, uint8_t high);
    EditResult fitKeysRangeToNotes(uint32_t track);
    EditResult setKeysRows(uint32_t track, uint8_t viewFlags);
    EditResult setHands(uint32_t track, uint8_t hands);
    EditResult addKeysNote(uint32_t clip, int64_t start, int64_t length, uint8_t pitch, int32_t velocity,
                           uint64_t* out);
    EditResult setPitch(uint64_t note, uint32_t pitch);
    EditResult addDrumLane(uint32_t track, uint32_t piece, uint32_t position);
    EditResult removeDrumLane(uint32_t track, uint32_t lane);
    EditResult moveDrumLane(uint32_t track, uint32_t from, uint32_t to);
    EditResult renameDrumLane(uint32_t track, uint32_t lane, const char* name);
    EditResult setDrumLanePiece(uint32_t track, uint32_t lane, uint32_t piece);
    EditResult setDrumMix(uint32_t track, uint32_t lane, const LaneMix& mix);
    // Writes a drum track's new lane row and brings its notes, grace notes
    // and per-lane automation lanes along the map.
    EditResult applyDrumLanes(const Track& newRow, const LaneMap& map, const char* name);
    EditResult addTake(uint32_t placement, uint32_t* outClip);
    EditResult addRecordedTake(uint32_t placement, uint32_t source, double offset, double duration,
                               uint32_t* outClip);
    EditResult useTake(uint32_t placement, uint32_t take);
    // Ticks relative to the clip's start.
    EditResult compTake(uint32_t placement, uint32_t take, int64_t from, int64_t to);
    EditResult keepThisTake(uint32_t placement);

    // Track, clip and automation edits. Ids are the rows' ids; an out id is
    // 0 until the step that makes its row has been kept.
    EditResult addTrack(const char* name, uint32_t tuningPreset, uint32_t* outTrack);
    EditResult addDrumTrack(const char* name, uint32_t kit, uint32_t* outTrack);
    EditResult addAudioTrack(const char* name, uint32_t* outTrack);
    EditResult addKeysTrack(const char* name, uint32_t program, uint32_t low, uint32_t high, uint32_t* outTrack);
    EditResult addVoice(uint32_t track, uint32_t* outVoice);
    EditResult removeVoice(uint32_t voice);
    // The track with its lanes, sends, smart parts, clefs, layer entries,
    // device graph, placements, voices and clips, in one step.
    EditResult deleteTrack(uint32_t track);
    EditResult renameTrack(uint32_t track, const char* name);
    EditResult setInstrument(uint32_t track, uint32_t program);
    EditResult setTrackMuted(uint32_t track, bool muted);
    EditResult setTrackSolo(uint32_t track, bool solo);
    EditResult setUsesSoundFont(uint32_t track, bool soundFont);
    EditResult setPlaysSynth(uint32_t track, bool synth);
    EditResult setTrackVolume(uint32_t track, uint32_t volume);
    EditResult setTrackPan(uint32_t track, int32_t pan);
    EditResult setCapo(uint32_t track, uint32_t capo);
    EditResult setTuning(uint32_t track, const Tuning& tuning);
    EditResult setTrackTransposition(uint32_t track, int32_t semitones);
    EditResult setKeySignature(uint32_t bar, int32_t fifths, bool minor);
    EditResult removeKeySignature(uint32_t bar);
    // Takes the track out of every layer that lists it; joins the open step.
    void removeLayerTrack(uint32_t track);

    EditResult addClip(uint32_t voice, int64_t start, int64_t length, uint32_t* outPlacement);
    // Duration 0 or less runs to the end of the source.
    EditResult addAudioClip(uint32_t track, uint32_t source, int64_t start, double offset, double duration,
                            uint32_t* outPlacement);
    // A clip of a Read Music region with no placement.
    EditResult addSourceClip(uint32_t track, int64_t length, const ClipRead& read, uint32_t* outClip);
    // Voice 0 keeps the voice.
    EditResult movePlacement(uint32_t placement, int64_t start, uint32_t voice);
    EditResult setClipMods(uint32_t clip, const ClipMods& mods);
    EditResult renameClip(uint32_t clip, const char* text);
    EditResult resizeClip(uint32_t placement, int64_t length);
    // Moves the clip's left edge; its notes keep their places in song time.
    EditResult trimPlacement(uint32_t placement, int64_t newStart);
    EditResult duplicatePlacement(uint32_t placement, int64_t start, bool linked, uint32_t* outPlacement);
    EditResult setPlacementSpan(uint32_t placement, int64_t span);
    EditResult makePlacementUnique(uint32_t placement);
    EditResult setPlacementMuted(uint32_t placement, bool muted);
    // Its takes go, and its clip content once nothing uses it.
    EditResult deletePlacement(uint32_t placement);
    EditResult deleteClipContent(uint32_t clip);
    // Workers that join the open step: copy a clip's notes, chords, slurs,
    // tuplets and read bars into another clip; erase a clip with all that
    // hangs on it (and the clips only its read bars linked to); drop a
    // placement's takes and the take contents nothing else uses.
    void copyClipContents(uint32_t from, uint32_t to);
    // oldNotes[i] of `from` was copied as newNotes[i] of `to` (0: not copied).
    void copyClipSlurs(uint32_t from, uint32_t to, const uint64_t* oldNotes, const uint64_t* newNotes,
                       uint32_t count);
    void copyClipRhythms(uint32_t from, uint32_t to, int64_t shift);
    void eraseClipContent(uint32_t clip);
    void dropTakes(uint32_t placement);

    EditResult addAutomationLane(uint32_t track, uint8_t target, uint32_t number, uint32_t lane, uint32_t* outLane);
    EditResult automateDeviceParam(uint32_t node, uint32_t param, int64_t tick, uint32_t* outLane);
    EditResult addAutomationPoint(uint32_t lane, int64_t tick, int32_t value, uint8_t shape, int32_t curvature,
                                  uint64_t* outPoint);
    EditResult editAutomationPoint(uint64_t point, int64_t time, int32_t value, uint8_t shape, int32_t curvature);
    EditResult deleteAutomationPoint(uint64_t point);
    EditResult removeAutomationLane(uint32_t lane);
    EditResult clearAutomationClips(uint32_t lane);
    EditResult setAutomationLaneFlags(uint32_t lane, uint8_t flags);
    // The lane's placement covering the tick, else a new clip and placement
    // filling the free part of the tick's bar, recorded into the open step;
    // null when the lane is missing or the tick negative.
    const AutoPlacement* automationPlacementAt(uint32_t lane, int64_t tick);
    EditResult moveAutomationPlacement(uint32_t placement, int64_t start);
    EditResult resizeAutomationClip(uint32_t placement, int64_t length);
    EditResult setAutomationPlacementSpan(uint32_t placement, int64_t span);
    EditResult trimAutomationPlacement(uint32_t placement, int64_t newStart);
    EditResult duplicateAutomationPlacement(uint32_t placement, int64_t start, bool linked, uint32_t* outPlacement);
    EditResult makeAutomationUnique(uint32_t placement);
    EditResult deleteAutomationPlacement(uint32_t placement);
    EditResult moveOrCopyAutomationPlacement(uint32_t placement, uint32_t lane, int64_t start, bool copy,
                                             uint32_t* outPlacement);
    // Workers that join the open step.
    void eraseAutomationLane(uint32_t lane);
    void copyAutomationPoints(uint32_t from, uint32_t to);
    // Chords, articulations, slurs and layers
    EditResult addChord(uint32_t clip, int64_t tick, const char* symbol, uint64_t* out);
    EditResult editChord(uint64_t chord, const Chord& value);
    EditResult deleteChord(uint64_t chord);
    // Joins the caller's step; dx and dy are clamped to -127..127.
    EditResult setChordOffset(uint64_t chord, int32_t dx, int32_t dy);
    EditResult toggleArticulation(const uint64_t* notes, uint32_t count, uint32_t bits);
    // On the notes of strings tracks; -1 cycles from none to 1 to 2.
    EditResult setTechnique(const uint64_t* notes, uint32_t count, int32_t value);
    // Stores the row after deleting the slurs of its clip and kind that it
    // repeats or crosses.
    void putSlur(const Slur& slur);
    EditResult addSlur(uint64_t a, uint64_t b, uint32_t kind, uint32_t placement, uint32_t* out);
    EditResult slurNotes(const uint64_t* notes, uint32_t count, uint32_t kind, uint32_t* outFirst);
    EditResult flipSlurs(const uint64_t* notes, uint32_t count, SlurAboveTest above, void* user);
    EditResult setSlurKind(const uint64_t* notes, uint32_t count, uint32_t kind);
    EditResult setSlurPlacement(const uint64_t* notes, uint32_t count, uint32_t placement);
    // Answers how many slurs went back to automatic placement.
    uint32_t resetSlurPlacements();
    EditResult removeSlurs(const uint64_t* notes, uint32_t count);
    EditResult setLayers(const LayerSpec* specs, uint32_t count);
    // Rhythm groupings, clefs, quantizing and drum pads
    EditResult setRhythm(uint32_t clip, int64_t start, int64_t length, uint32_t count, uint32_t normal,
                         uint32_t value, uint32_t* out);
    EditResult automaticRhythm(uint32_t clip, int64_t start, int64_t length);
    EditResult quantizeToRhythm(uint32_t tuplet);
    EditResult setClef(uint32_t track, uint32_t staff, uint32_t bar, int32_t clef);
    EditResult removeClef(uint32_t track, uint32_t staff, uint32_t bar);
    // Track 0: every track; staff 255: every staff.
    EditResult automaticClefs(uint32_t track, uint32_t staff);
    // A negative piece clears the pad.
    EditResult setDrumPad(uint32_t track, uint32_t digit, bool second, int32_t piece, uint32_t technique);
    // Moving, copying and splitting placements; inserting and deleting bars
    // mode 0 moves, 1 duplicates with its own content, 2 duplicates linked;
    // a clip carried to another track's kind is converted to it.
    EditResult moveOrCopyPlacement(uint32_t placement, uint32_t voice, int64_t start, uint8_t mode,
                                   uint32_t* outPlacement);
    EditResult splitPlacement(uint32_t placement, int64_t tick, uint32_t* outPlacement);
    EditResult splitAutomationPlacement(uint32_t placement, int64_t tick, uint32_t* outPlacement);
    // The new placement's id, 0 when nothing was split.
    uint32_t splitAutomationPlacementAt(uint32_t placement, int64_t tick);
    EditResult insertBars(uint32_t bar, uint32_t count);
    EditResult deleteBars(uint32_t bar, uint32_t count);

    // Harmony: the chords track, chord symbols, their repeats and transposition
    // (core/edit/harmony).
    // The end of the range a "Write Chords" step writes, 0 otherwise: new
    // chords clips may run up to it past the end of the song.
    int64_t chordWriteEnd;
    // 3 when the song already has a chords track; a null or empty name is "Chords".
    EditResult addChordsTrack(const char* name, uint32_t* outTrack);
    // The chords track, made (filled from the part with the most chord
    // symbols) when missing; created is set then.
    EditResult chordsTrack(uint32_t* outTrack, uint8_t* created);
    // Fills a missing or empty chords track with the song's chords, written
    // or guessed from the notes.
    EditResult addChordsTrackForSong();
    // The clip of the track that holds a song tick and the tick inside it;
    // with create, a new clip filling the free stretch around the tick.
    bool placementAt(uint32_t track, int64_t tick, bool create, uint32_t* outClip, int64_t* outTick);
    // Where a chord symbol for a clip tick belongs (the chords track when
    // there is one) and the chord already there.
    bool chordSlotFor(uint32_t clip, int64_t tick, uint32_t* outClip, int64_t* outTick, uint64_t* outChord);
    // Moves the chords track's symbols onto the first fretted or keys part and
    // removes the chords track; false when the removal failed.
    bool chordsOntoPart();
    EditResult repeatBars(int64_t from, int64_t to, uint32_t times, bool insert);
    // A chords-track placement holding exactly the pass of its clip at the tick, 0 on failure.
    uint32_t isolatePass(int64_t tick);
    EditResult makePassDifferent(int64_t tick);
    EditResult writeOutRepeat(int64_t tick);
    // An empty text deletes the chord at the tick.
    EditResult writeChord(int64_t tick, const char* text, uint64_t* outChord);
    EditResult clearChords(int64_t from, int64_t to);
    // Chord boxes such as "| C . Am7 . | F G7 | % |" from a bar on.
    EditResult writeChords(uint32_t firstBar, const char* text, uint32_t* outBars);
    EditResult nameChord(const uint64_t* notes, uint32_t count, int32_t keyFifths, uint64_t* outChord);
    // mode kRefretAll re-frets every chord with a moved fretted note, any
    // other only where a fret left the neck; result may be null.
    EditResult transposeGroups(const NoteGroups& groups, int32_t semitones, uint32_t mode, TransposeResult* result);
    EditResult transposeNotes(const uint64_t* notes, uint32_t count, int32_t semitones, uint32_t mode,
                              TransposeResult* result);
    EditResult transposeSong(int32_t semitones, uint32_t mode, TransposeResult* result);
    // Each note by its own shift; chord symbols and keys stay.
    EditResult transposeNotesBy(const uint64_t* notes, const uint32_t* shifts, uint32_t count, uint32_t mode,
                                TransposeResult* result);
    // Re-frets moved fretted notes of one clip, run by run when the whole
    // list cannot be placed, counting changed strings and unplayable notes.
    EditResult refretMoved(const uint64_t* notes, uint32_t count, TransposeResult* result);
    // Sound: device graphs, buses, sends and the master volume, sound
    // choices and drum stems (DeviceEdits, BusEdits, SoundChoices,
    // StemLayouts). Owner 0 is the master; a track or bus id owns its graph.
    EditResult addNode(uint32_t owner, uint32_t kind, float x, float y, uint32_t* outNode);
    EditResult connectNodes(uint32_t from, uint32_t fromPort, uint32_t to, uint32_t toPort, uint32_t* outWire);
    EditResult disconnectWire(uint32_t wire);
    EditResult moveNode(uint32_t node, float x, float y);
    EditResult setDeviceParam(uint32_t node, uint32_t param, float value);
    // Null preset name: the step is "Change Settings".
    EditResult setDeviceSettings(uint32_t node, const float* values, uint32_t count, const char* presetName);
    EditResult setDeviceBypassed(uint32_t node, bool bypass);
    EditResult addDevice(uint32_t owner, uint32_t kind, uint32_t* outNode);
    EditResult insertDeviceOnWire(uint32_t wire, uint32_t kind, uint32_t* outNode);
    EditResult addDeviceAfter(uint32_t node, uint32_t kind, uint32_t* outNode);
    EditResult addDeviceNode(uint32_t node, const PatchNode& device, uint32_t* outNode);
    // afterNode 0: before the owner's output.
    EditResult addPluginDevice(uint32_t owner, const PluginRef& ref, const uint8_t* state, uint32_t stateLength,
                               const uint8_t* controller, uint32_t controllerLength, uint32_t* outNode,
                               uint32_t afterNode);
    EditResult replacePlugin(uint32_t node, const PluginRef& ref, const uint8_t* state, uint32_t stateLength,
                             const uint8_t* controller, uint32_t controllerLength);
    // Onto a wire (non-zero) or after a node.
    EditResult moveDevice(uint32_t node, uint32_t targetWire, uint32_t targetNode);
    EditResult removeDevice(uint32_t node);
    EditResult splitChain(uint32_t node, uint32_t* outMix);
    EditResult addSplitLane(uint32_t node, uint32_t mix);
    EditResult unsplit(uint32_t mix, uint32_t keptPort, const uint32_t* remove, uint32_t count);
    // Replaces the owner's whole graph; ids in the lists only tie wires to nodes.
    EditResult applyPatchPreset(uint32_t owner, const PatchNode* nodes, uint32_t nodeCount, const PatchWire* wires,
                                uint32_t wireCount, const char* undoName);
    EditResult addBus(const char* name, uint32_t kind, uint32_t* outBus);
    EditResult removeBus(uint32_t bus);
    EditResult renameBus(uint32_t bus, const char* name);
    EditResult setBusVolume(uint32_t bus, uint32_t volume);
    EditResult setBusPan(uint32_t bus, int32_t pan);
    EditResult setBusMuted(uint32_t bus, bool muted);
    EditResult setMasterVolume(uint32_t volume);
    EditResult setSendLevel(uint32_t track, uint32_t bus, uint32_t level);
    // index -1 removes the track's first amp.
    EditResult setAmpPreset(uint32_t track, int32_t index);
    // The source's id, making the default graph in a step when it is missing.
    uint32_t ensureSourceNode(uint32_t track);
    EditResult setTakes(uint32_t track, uint32_t mode);
    EditResult setTrackDoubled(uint32_t track, bool doubled);
    // choice 0 drum synth, 1 SoundFont kit, 2 the kit table entry `kit`.
    EditResult chooseKit(uint32_t track, uint32_t choice, uint32_t kit);
    // variant 0, 24 ("909 Kit") or 25 ("808 Kit").
    EditResult setDrumSynthKit(uint32_t track, uint32_t variant);
    EditResult useDefaultKit(uint32_t track);
    EditResult setInstrumentKit(uint32_t track, uint32_t kit);
    EditResult chooseInstrument(uint32_t track, uint32_t kit, const AmpBypassTest* test);
    // engine 0 built-in sound, 1 SoundFont, 2 synthesizer.
    EditResult setSoundEngine(uint32_t track, uint32_t engine, const AmpBypassTest* test);
    EditResult changeInstrument(uint32_t track, uint32_t program);
    EditResult setTwelveString(uint32_t track, bool electric);
    EditResult showStems(uint32_t track);
    // detailed 0 grouped (8 stems), 1 detailed (16).
    EditResult setStemsLayout(uint32_t track, uint32_t detailed);
    // Smart tracks, bands and parts (core/edit/SmartTracks.cpp, SmartParts.cpp, GrooveInsert.cpp)
    // Style 0 removes the track's whole-song part.
    EditResult setSmartTrack(uint32_t track, uint32_t style);
    // Restyles every Smart track, or builds drums, bass and a third member.
    EditResult setBand(uint32_t style);
    // role 0 drums, 1 bass, 2 guitar, 3 keys.
    EditResult addSmartTrack(uint32_t role, uint32_t style, uint32_t* outTrack);
    EditResult pickBassSound(uint32_t track, uint32_t style);
    EditResult addSmartPart(uint32_t track, int64_t start, int64_t end, uint32_t style, uint32_t* outPart);
    EditResult changeSmartPart(const SmartPart& part);
    EditResult removeSmartPart(uint32_t part);
    // Writes what the part plays in [from, to) as clips of the voice (0: the
    // track's first); fit holds a note that nearly reaches the next one until it.
    EditResult convertSmartPartToNotes(uint32_t part, int64_t from, int64_t to, uint32_t voice, bool fit);
    // Writes a drum pattern (variant 0 as written, 1 sparser, 2 busier) into
    // the clip from the tick on; barLengths gives one length per pattern bar.
    EditResult insertGroove(uint32_t track, uint32_t clip, int64_t tick, const int64_t* barLengths,
                            uint32_t pattern, uint32_t* outCount, uint32_t variant);
};

// The clip's syllables of a verse from a tick on, in the form setLyrics reads;
// answers the length written (NUL-terminated, at most capacity - 1 bytes).
uint32_t lyricsText(const Document& doc, uint32_t clip, int64_t fromTick, char* buffer, uint32_t capacity,
                    uint32_t verse);

// Clears a component's bit and zeroes its bytes.
void removeComponent(EntitySnapshot* s, uint32_t bit);

}  // namespace kv
