#pragma once

// Test helpers: random calls of the edits of time, markers, recordings,
// song info and presentations, playlists, drum lanes, takes and bars over a
// WholeSong, one entry per operation by its name.

#include <cstring>

#include "core/edit/NoteOpsTesting.h"

namespace kv {

inline PracticeRange randomRange(WholeSong& s) {
    if (s.d.markers.count && s.chance(20)) return PracticeRange{0, 0, s.any(s.d.markers)};
    const int64_t start = s.tick();
    return PracticeRange{start, start + 960 + s.length() * 4, 0};
}

inline PlaylistStep randomStep(WholeSong& s) {
    PlaylistStep step;
    std::memset(&step, 0, sizeof step);
    step.start = s.tick();
    step.end = step.start + 240 + s.length() * 2;
    step.speed = uint16_t(s.chance(90) ? 250 + s.pick(1751) : 100);
    step.repeats = uint8_t(s.pick(4));
    step.flags = uint8_t(s.chance(70) ? 0 : kStepCountIn);
    return step;
}

inline const EditOp kTimeOps[] = {
    {"setTempo", [](WholeSong& s) { return s.e.setTempo(s.tick() * 2, 60 + s.pick(140)) == kEditDone; }},
    {"setTempoRamp",
     [](WholeSong& s) {
         const int64_t at = s.chance(80) ? s.d.tempo.points[s.pick(s.d.tempo.points.count)].tick : 77;
         return s.e.setTempoRamp(at, s.chance(50)) == kEditDone;
     }},
    {"removeTempoChange",
     [](WholeSong& s) {
         const int64_t at = s.chance(80) ? s.d.tempo.points[s.pick(s.d.tempo.points.count)].tick : 77;
         return s.e.removeTempoChange(at) == kEditDone;
     }},
    {"setTimeSignature",
     [](WholeSong& s) {
         static const uint32_t denominators[] = {2, 4, 8, 5};
         return s.e.setTimeSignature(s.pick(10), 1 + s.pick(12), denominators[s.pick(4)]) == kEditDone;
     }},
    {"togglePickup", [](WholeSong& s) { return s.e.togglePickup(s.chance(50)) == kEditDone; }},
    {"removeTimeSignature",
     [](WholeSong& s) {
         const Array<Meter>& m = s.d.meters.meters;
         return s.e.removeTimeSignature(s.chance(80) ? m[s.pick(m.count)].bar : s.pick(10)) == kEditDone;
     }},
    {"addMarker",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addMarker(s.tick(), s.chance(70) ? "Verse" : nullptr, s.pick(0x1000000), &out) == kEditDone;
     }},
    {"moveMarker", [](WholeSong& s) { return s.e.moveMarker(s.any(s.d.markers), s.tick()) == kEditDone; }},
    {"renameMarker",
     [](WholeSong& s) { return s.e.renameMarker(s.any(s.d.markers), s.chance(80) ? "Chorus" : "") == kEditDone; }},
    {"setMarkerCue",
     [](WholeSong& s) { return s.e.setMarkerCue(s.any(s.d.markers), s.chance(70) ? "Breathe" : "") == kEditDone; }},
    {"setMarkerColour",
     [](WholeSong& s) { return s.e.setMarkerColour(s.any(s.d.markers), s.pick(0x1000001)) == kEditDone; }},
    {"deleteMarker", [](WholeSong& s) { return s.e.deleteMarker(s.any(s.d.markers)) == kEditDone; }},
    {"addRecording",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addRecording(s.chance(90) ? s.audioSource : kMissingId, s.between(-2, 4), &out) == kEditDone;
     }},
    {"addVideo",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addVideo(s.chance(90) ? s.pictureSource : s.audioSource, s.between(0, 3), &out) == kEditDone;
     }},
    {"removeRecording", [](WholeSong& s) { return s.e.removeRecording(s.any(s.d.recordings)) == kEditDone; }},
    {"moveRecording",
     [](WholeSong& s) { return s.e.moveRecording(s.any(s.d.recordings), s.between(-3, 5) * 0.5) == kEditDone; }},
    {"setRecordingVolume",
     [](WholeSong& s) { return s.e.setRecordingVolume(s.any(s.d.recordings), s.pick(140)) == kEditDone; }},
    {"setRecordingMuted",
     [](WholeSong& s) { return s.e.setRecordingMuted(s.any(s.d.recordings), s.chance(50)) == kEditDone; }},
    {"addSyncPin",
     [](WholeSong& s) {
         uint32_t out = 0;
         const int64_t at = int64_t(s.pick(4)) * 960;
         return s.e.addSyncPin(s.any(s.d.recordings), at, double(at) / 1920.0 + s.pick(3), s.pick(2), &out) ==
                kEditDone;
     }},
    {"moveSyncPin",
     [](WholeSong& s) {
         const int64_t at = int64_t(s.pick(4)) * 960;
         return s.e.moveSyncPin(s.any(s.d.syncPins), at, double(at) / 1920.0) == kEditDone;
     }},
    {"setSyncPinKind",
     [](WholeSong& s) { return s.e.setSyncPinKind(s.any(s.d.syncPins), s.chance(90) ? s.pick(2) : 2) == kEditDone; }},
    {"deleteSyncPin", [](WholeSong& s) { return s.e.deleteSyncPin(s.any(s.d.syncPins)) == kEditDone; }},
    {"deleteSyncPins", [](WholeSong& s) { return s.e.deleteSyncPins(s.any(s.d.recordings)) == kEditDone; }},
    {"copySyncPins",
     [](WholeSong& s) {
         // Any recording as target: a picture is refused.
         const uint32_t from = s.d.syncPins.count && s.chance(80) ? s.d.syncPins[0].recording : s.any(s.d.recordings);
         uint32_t to = s.chance(80) ? s.soundRecording() : s.any(s.d.recordings);
         if (to == from) to = s.soundRecording();
         return s.e.copySyncPins(from, to, s.pick(3) * 0.25) == kEditDone;
     }},
    {"placeSyncPins",
     [](WholeSong& s) {
         double beats[8];
         uint8_t downbeats[8];
         // Early beats: bars after the pins may still be inserted and deleted.
         const double from = 0.1 * s.pick(3);
         for (uint32_t i = 0; i < 8; ++i) {
             beats[i] = from + 0.5 * i;
             downbeats[i] = i % 4 == 0;
         }
         uint32_t placed = 0;
         return s.e.placeSyncPins(s.chance(80) ? s.soundRecording() : s.any(s.d.recordings), beats, s.chance(50) ? downbeats : nullptr, 8, s.chance(30),
                                  &placed) == kEditDone;
     }},
    {"setSongInfo",
     [](WholeSong& s) {
         SongInfo info;
         std::memset(&info, 0, sizeof info);
         info.id = 1;
         std::strcpy(info.artist, s.chance(50) ? "The Band" : "");
         std::strcpy(info.composer, s.chance(50) ? "Someone" : "");
         return s.e.setSongInfo(info) == kEditDone;
     }},
    {"setScoreStyle",
     [](WholeSong& s) {
         ScoreStyle style;
         ScoreStyle::initDefaults(style);
         style.staffSize = uint16_t(s.chance(90) ? 500 + s.pick(400) : 100);
         style.barsPerSystem = uint8_t(s.pick(6));
         return s.e.setScoreStyle(style) == kEditDone;
     }},
    {"buildPresentation",
     [](WholeSong& s) {
         const uint32_t ids[2] = {s.any(s.d.tracks), s.any(s.d.tracks)};
         Presentation p;
         return s.e.buildPresentation("Parts", ids, 1 + s.pick(2), &p);
     }},
    {"newPresentation",
     [](WholeSong& s) {
         const uint32_t ids[2] = {s.any(s.d.tracks), s.any(s.d.tracks)};
         uint32_t out = 0;
         return s.e.newPresentation(s.chance(90) ? "Lead Sheet" : "", ids, 1 + s.pick(2), &out) == kEditDone;
     }},
    {"deletePresentation", [](WholeSong& s) { return s.e.deletePresentation(s.any(s.d.presentations)) == kEditDone; }},
    {"renamePresentation",
     [](WholeSong& s) { return s.e.renamePresentation(s.any(s.d.presentations), "Guitar Part") == kEditDone; }},
    {"setPresentationTracks",
     [](WholeSong& s) {
         const uint32_t ids[2] = {s.any(s.d.tracks), s.any(s.d.tracks)};
         return s.e.setPresentationTracks(s.any(s.d.presentations), ids, 1 + s.pick(2)) == kEditDone;
     }},
    {"setPresentationStyle",
     [](WholeSong& s) {
         ScoreStyle style;
         ScoreStyle::initDefaults(style);
         style.staffSize = uint16_t(400 + s.pick(400));
         return s.e.setPresentationStyle(s.any(s.d.presentations), style, s.pick(16)) == kEditDone;
     }},
    {"setPresentationLook",
     [](WholeSong& s) {
         return s.e.setPresentationLook(s.any(s.d.presentations), uint8_t(s.pick(4)), uint8_t(s.pick(3))) == kEditDone;
     }},
    {"setBreak",
     [](WholeSong& s) { return s.e.setBreak(s.any(s.d.presentations), s.pick(12), s.pick(4)) == kEditDone; }},
    {"createScoreAndParts",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.createScoreAndParts(&out) == kEditDone;
     }},
    {"newPlaylist",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.newPlaylist(s.chance(90) ? "Warm-up" : "", &out) == kEditDone;
     }},
    {"deletePlaylist", [](WholeSong& s) { return s.e.deletePlaylist(s.any(s.d.playlists)) == kEditDone; }},
    {"renamePlaylist",
     [](WholeSong& s) { return s.e.renamePlaylist(s.any(s.d.playlists), s.chance(90) ? "Solo" : "") == kEditDone; }},
    {"setPlaylistFlags",
     [](WholeSong& s) { return s.e.setPlaylistFlags(s.any(s.d.playlists), uint8_t(s.pick(3))) == kEditDone; }},
    {"addPlaylistStep",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addPlaylistStep(s.any(s.d.playlists), randomStep(s), s.any(s.d.playlistSteps), &out) == kEditDone;
     }},
    {"changePlaylistStep",
     [](WholeSong& s) {
         PlaylistStep step = randomStep(s);
         step.id = s.any(s.d.playlistSteps);
         return s.e.changePlaylistStep(step) == kEditDone;
     }},
    {"deletePlaylistStep", [](WholeSong& s) { return s.e.deletePlaylistStep(s.any(s.d.playlistSteps)) == kEditDone; }},
    {"movePlaylistStep",
     [](WholeSong& s) { return s.e.movePlaylistStep(s.any(s.d.playlistSteps), s.pick(4)) == kEditDone; }},
    {"addSpeedSteps",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addSpeedSteps(randomRange(s), 600, 1000, 100 + s.pick(200), 1 + s.pick(2), s.chance(50), &out) ==
                kEditDone;
     }},
    {"addChunks",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addChunks(randomRange(s), s.pick(3), 800, 1 + s.pick(3), &out) == kEditDone;
     }},
    {"addBurst",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addBurst(randomRange(s), 1000, 1 + s.pick(3), &out) == kEditDone;
     }},
    {"addLearnIt",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addLearnIt(randomRange(s), s.any(s.d.tracks), &out) == kEditDone;
     }},
    {"addLoopStep",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addLoopStep(randomRange(s), 500 + s.pick(1000), &out) == kEditDone;
     }},
    {"addPlaylistRow",
     [](WholeSong& s) {
         s.e.history.begin("Playlist");
         const uint32_t id = s.e.addPlaylistRow(s.chance(90) ? "Drills" : "");
         s.e.history.end();
         return id != 0;
     }},
    {"appendPlaylistStep",
     [](WholeSong& s) {
         const uint32_t list = s.any(s.d.playlists);
         if (!s.d.playlistById(list)) return false;
         s.e.history.begin("Step");
         const bool added = s.e.appendPlaylistStep(list, randomStep(s));
         s.e.history.end();
         return added;
     }},

    {"addDrumLane",
     [](WholeSong& s) { return s.e.addDrumLane(s.trackOf(kTrackDrums), s.pick(56), s.pick(12)) == kEditDone; }},
    {"removeDrumLane",
     [](WholeSong& s) { return s.e.removeDrumLane(s.trackOf(kTrackDrums), s.pick(12)) == kEditDone; }},
    {"moveDrumLane",
     [](WholeSong& s) { return s.e.moveDrumLane(s.trackOf(kTrackDrums), s.pick(10), s.pick(10)) == kEditDone; }},
    {"renameDrumLane",
     [](WholeSong& s) {
         return s.e.renameDrumLane(s.trackOf(kTrackDrums), s.pick(10), s.chance(80) ? "Kick" : "") == kEditDone;
     }},
    {"setDrumLanePiece",
     [](WholeSong& s) { return s.e.setDrumLanePiece(s.trackOf(kTrackDrums), s.pick(10), s.pick(56)) == kEditDone; }},
    {"setDrumMix",
     [](WholeSong& s) {
         const LaneMix mix{uint8_t(s.pick(140)), int8_t(s.between(-64, 63)), int8_t(s.between(-12, 12)), 64, 0};
         return s.e.setDrumMix(s.trackOf(kTrackDrums), s.pick(10), mix) == kEditDone;
     }},
    {"applyDrumLanes",
     [](WholeSong& s) {
         const Track* t = s.d.trackById(s.trackOf(kTrackDrums));
         if (!t || t->kind != kTrackDrums || t->count < 2) return false;
         // The first two lanes trade places.
         Track row = *t;
         LaneMap map;
         for (uint32_t i = 0; i < kMaxDrumLanes; ++i) map.to[i] = int32_t(i);
         map.to[0] = 1;
         map.to[1] = 0;
         std::swap(row.laneElement[0], row.laneElement[1]);
         std::swap(row.tuning[0], row.tuning[1]);
         std::swap(row.mix[0], row.mix[1]);
         for (uint32_t k = 0; k < sizeof row.laneName[0]; ++k) std::swap(row.laneName[0][k], row.laneName[1][k]);
         return s.e.applyDrumLanes(row, map, "Swap Lanes") == kEditDone;
     }},
    {"addTake",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addTake(s.any(s.d.placements), &out) == kEditDone;
     }},
    {"addRecordedTake",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addRecordedTake(s.placementOf(kTrackAudio), s.audioSource, s.pick(2) * 0.25, s.pick(3) * 0.5,
                                    &out) == kEditDone;
     }},
    {"useTake",
     [](WholeSong& s) {
         if (s.d.takes.count && s.chance(85)) {
             const Take t = s.d.takes[s.pick(s.d.takes.count)];
             return s.e.useTake(t.instance, s.chance(90) ? t.id : kMissingId) == kEditDone;
         }
         return s.e.useTake(s.any(s.d.placements), 1) == kEditDone;
     }},
    {"compTake",
     [](WholeSong& s) {
         if (!s.d.takes.count) return false;
         const Take t = s.d.takes[s.pick(s.d.takes.count)];
         const int64_t from = int64_t(s.pick(4)) * 240;
         return s.e.compTake(t.instance, t.id, from, from + 240 + s.length()) == kEditDone;
     }},
    {"keepThisTake", [](WholeSong& s) { return s.e.keepThisTake(s.any(s.d.placements)) == kEditDone; }},
    {"insertBars",
     [](WholeSong& s) { return s.e.insertBars(s.pick(12), s.chance(95) ? 1 + s.pick(3) : 0) == kEditDone; }},
    {"deleteBars",
     [](WholeSong& s) { return s.e.deleteBars(s.pick(12), s.chance(95) ? 1 + s.pick(2) : 0) == kEditDone; }},
};

}  // namespace kv
