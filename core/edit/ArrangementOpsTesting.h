#pragma once

// Test helpers: random calls of the track, clip, placement and automation
// edits over a WholeSong, one entry per operation by its name. The workers
// that join a caller's step run inside one, with what they assume held.

#include "core/edit/ClipUses.h"
#include "core/edit/NoteOpsTesting.h"
#include "core/model/Tuning.h"

namespace kv {

// A clip content nothing shows or takes, or kMissingId.
inline uint32_t unusedClip(WholeSong& s) {
    for (const StoredClip& c : s.d.contents)
        if (!isClipShown(s.d, c.id) && !isClipTaken(s.d, c.id)) return c.id;
    return kMissingId;
}

// Another clip content of the same track, or the clip itself.
inline uint32_t clipBeside(WholeSong& s, uint32_t clip) {
    const StoredClip* c = s.d.clipById(clip);
    if (!c) return clip;
    for (const StoredClip& o : s.d.contents)
        if (o.trackId == c->trackId && o.id != clip && s.chance(60)) return o.id;
    return clip;
}

inline const EditOp kArrangementOps[] = {
    {"addTrack",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addTrack(s.chance(80) ? "Guitar" : nullptr, s.pick(14), &out) == kEditDone;
     }},
    {"addDrumTrack",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addDrumTrack("Drums", s.pick(3), &out) == kEditDone;
     }},
    {"addAudioTrack",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addAudioTrack("Audio", &out) == kEditDone;
     }},
    {"addKeysTrack",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addKeysTrack("Piano", s.pick(130), 21 + s.pick(20), 90 + s.pick(40), &out) == kEditDone;
     }},
    {"addVoice",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addVoice(s.any(s.d.tracks), &out) == kEditDone;
     }},
    {"removeVoice",
     [](WholeSong& s) {
         // Mostly one that shows nothing.
         for (const Voice& v : s.d.voices) {
             bool used = false;
             for (const Placement& p : s.d.placements) used = used || p.voice == v.id;
             if (!used && s.chance(80)) return s.e.removeVoice(v.id) == kEditDone;
         }
         return s.e.removeVoice(s.any(s.d.voices)) == kEditDone;
     }},
    // Not down to the last few tracks: those the other edits work on.
    {"deleteTrack",
     [](WholeSong& s) { return s.d.tracks.count > 3 && s.e.deleteTrack(s.any(s.d.tracks)) == kEditDone; }},
    {"renameTrack",
     [](WholeSong& s) { return s.e.renameTrack(s.any(s.d.tracks), s.chance(80) ? "Lead" : "") == kEditDone; }},
    {"setInstrument", [](WholeSong& s) { return s.e.setInstrument(s.any(s.d.tracks), s.pick(130)) == kEditDone; }},
    {"setTrackMuted", [](WholeSong& s) { return s.e.setTrackMuted(s.any(s.d.tracks), s.chance(50)) == kEditDone; }},
    {"setTrackSolo", [](WholeSong& s) { return s.e.setTrackSolo(s.any(s.d.tracks), s.chance(50)) == kEditDone; }},
    {"setUsesSoundFont",
     [](WholeSong& s) { return s.e.setUsesSoundFont(s.any(s.d.tracks), s.chance(50)) == kEditDone; }},
    {"setPlaysSynth", [](WholeSong& s) { return s.e.setPlaysSynth(s.any(s.d.tracks), s.chance(50)) == kEditDone; }},
    {"setTrackVolume", [](WholeSong& s) { return s.e.setTrackVolume(s.any(s.d.tracks), s.pick(140)) == kEditDone; }},
    {"setTrackPan", [](WholeSong& s) { return s.e.setTrackPan(s.any(s.d.tracks), s.between(-70, 70)) == kEditDone; }},
    {"setCapo", [](WholeSong& s) { return s.e.setCapo(s.trackOf(kTrackStrings), s.pick(12)) == kEditDone; }},
    {"setTuning",
     [](WholeSong& s) {
         Tuning t;
         tuningPreset(&t, s.pick(13));
         return s.e.setTuning(s.trackOf(kTrackStrings), t) == kEditDone;
     }},
    {"setTrackTransposition",
     [](WholeSong& s) { return s.e.setTrackTransposition(s.any(s.d.tracks), s.between(-35, 35)) == kEditDone; }},
    {"setKeySignature",
     [](WholeSong& s) { return s.e.setKeySignature(s.pick(8), s.between(-8, 8), s.chance(50)) == kEditDone; }},
    {"removeKeySignature",
     [](WholeSong& s) {
         const bool some = s.d.keys.count && s.chance(80);
         return s.e.removeKeySignature(some ? s.d.keys[s.pick(s.d.keys.count)].bar : s.pick(8)) == kEditDone;
     }},

    {"addClip",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addClip(s.any(s.d.voices), s.tick(), s.length(), &out) == kEditDone;
     }},
    {"addAudioClip",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addAudioClip(s.trackOf(kTrackAudio), s.audioSource, s.tick(), s.pick(2) * 0.25, s.pick(3) * 0.5,
                                 &out) == kEditDone;
     }},
    {"addSourceClip",
     [](WholeSong& s) {
         ClipRead read{};
         uint32_t out = 0;
         return s.e.addSourceClip(s.any(s.d.tracks), s.length(), read, &out) == kEditDone;
     }},
    {"movePlacement",
     [](WholeSong& s) {
         return s.e.movePlacement(s.any(s.d.placements), s.tick(), s.chance(50) ? 0 : s.any(s.d.voices)) == kEditDone;
     }},
    {"setClipMods",
     [](WholeSong& s) {
         ClipMods m{};
         m.gain = int16_t(s.between(-650, 150));
         m.transpose = int8_t(s.between(-24, 24));
         m.fadeIn = int64_t(s.pick(3)) * 240;
         m.fadeOut = int64_t(s.pick(3)) * 240;
         return s.e.setClipMods(s.any(s.d.contents), m) == kEditDone;
     }},
    {"renameClip",
     [](WholeSong& s) {
         return s.e.renameClip(s.any(s.d.contents), s.chance(50) ? " Verse " : "Chorus") == kEditDone;
     }},
    {"resizeClip", [](WholeSong& s) { return s.e.resizeClip(s.any(s.d.placements), s.length()) == kEditDone; }},
    {"trimPlacement",
     [](WholeSong& s) {
         const uint32_t p = s.any(s.d.placements);
         const Placement* row = s.d.placementById(p);
         return s.e.trimPlacement(p, (row ? row->start : 0) + int64_t(s.pick(9)) * 240 - 960) == kEditDone;
     }},
    {"duplicatePlacement",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.duplicatePlacement(s.any(s.d.placements), s.tick(), s.chance(50), &out) == kEditDone;
     }},
    {"setPlacementSpan",
     [](WholeSong& s) { return s.e.setPlacementSpan(s.any(s.d.placements), s.length() * 2) == kEditDone; }},
    {"makePlacementUnique", [](WholeSong& s) { return s.e.makePlacementUnique(s.any(s.d.placements)) == kEditDone; }},
    {"setPlacementMuted",
     [](WholeSong& s) { return s.e.setPlacementMuted(s.any(s.d.placements), s.chance(50)) == kEditDone; }},
    {"deletePlacement", [](WholeSong& s) { return s.e.deletePlacement(s.any(s.d.placements)) == kEditDone; }},
    {"deleteClipContent",
     [](WholeSong& s) {
         return s.e.deleteClipContent(s.chance(90) ? unusedClip(s) : s.any(s.d.contents)) == kEditDone;
     }},
    {"copyClipContents",
     [](WholeSong& s) {
         const uint32_t from = s.any(s.d.contents);
         const uint32_t to = clipBeside(s, from);
         if (to == from) return false;
         s.e.history.begin("Copy");
         s.e.copyClipContents(from, to);
         s.e.history.end();
         return true;
     }},
    {"copyClipSlurs",
     [](WholeSong& s) {
         const StoredClip* c = s.d.clipById(s.clipOf(kTrackStrings));
         if (!c) return false;
         // Each slur again in the same clip, over the same notes.
         std::vector<uint64_t> notes(c->notes.begin(), c->notes.end());
         const uint32_t id = c->id;
         s.e.history.begin("Slurs");
         s.e.copyClipSlurs(id, id, notes.data(), notes.data(), uint32_t(notes.size()));
         s.e.history.end();
         return true;
     }},
    {"copyClipRhythms",
     [](WholeSong& s) {
         const uint32_t from = s.any(s.d.contents);
         const uint32_t to = clipBeside(s, from);
         if (to == from) return false;
         s.e.history.begin("Rhythms");
         s.e.copyClipRhythms(from, to, int64_t(s.pick(3)) * 240);
         s.e.history.end();
         return true;
     }},
    {"eraseClipContent",
     [](WholeSong& s) {
         const uint32_t clip = unusedClip(s);
         if (clip == kMissingId) return false;
         s.e.history.begin("Erase");
         s.e.eraseClipContent(clip);
         s.e.history.end();
         return true;
     }},
    {"dropTakes",
     [](WholeSong& s) {
         s.e.history.begin("Takes");
         s.e.dropTakes(s.d.takes.count ? s.d.takes[s.pick(s.d.takes.count)].instance : s.any(s.d.placements));
         s.e.history.end();
         return true;
     }},

    {"addAutomationLane",
     [](WholeSong& s) {
         uint32_t out = 0;
         const uint32_t target = s.pick(12);
         const uint32_t number = target == kTargetCc ? s.pick(128) : 0;
         return s.e.addAutomationLane(s.any(s.d.tracks), uint8_t(target), number, s.chance(80) ? 0 : s.pick(3), &out) ==
                kEditDone;
     }},
    {"automateDeviceParam",
     [](WholeSong& s) {
         uint32_t out = 0;
         uint32_t node = s.any(s.d.patches);
         for (const PatchNode& n : s.d.patches)
             if (n.kind == kDeviceWah && s.chance(70)) node = n.id;
         return s.e.automateDeviceParam(node, s.pick(2), s.tick(), &out) == kEditDone;
     }},
    {"addAutomationPoint",
     [](WholeSong& s) {
         uint64_t out = 0;
         return s.e.addAutomationPoint(s.any(s.d.lanes), s.tick(), int32_t(s.pick(128)), uint8_t(s.pick(4)),
                                       s.between(-100, 100), &out) == kEditDone;
     }},
    {"editAutomationPoint",
     [](WholeSong& s) {
         return s.e.editAutomationPoint(s.anyPoint(), int64_t(s.pick(8)) * 120, int32_t(s.pick(128)),
                                        uint8_t(s.pick(4)), 0) == kEditDone;
     }},
    {"deleteAutomationPoint", [](WholeSong& s) { return s.e.deleteAutomationPoint(s.anyPoint()) == kEditDone; }},
    {"removeAutomationLane", [](WholeSong& s) { return s.e.removeAutomationLane(s.any(s.d.lanes)) == kEditDone; }},
    {"clearAutomationClips", [](WholeSong& s) { return s.e.clearAutomationClips(s.any(s.d.lanes)) == kEditDone; }},
    {"setAutomationLaneFlags",
     [](WholeSong& s) { return s.e.setAutomationLaneFlags(s.any(s.d.lanes), uint8_t(s.pick(4))) == kEditDone; }},
    {"automationPlacementAt",
     [](WholeSong& s) {
         s.e.history.begin("Automation");
         const AutoPlacement* p = s.e.automationPlacementAt(s.any(s.d.lanes), s.tick());
         s.e.history.end();
         return p != nullptr;
     }},
    {"moveAutomationPlacement",
     [](WholeSong& s) { return s.e.moveAutomationPlacement(s.any(s.d.autoPlacements), s.tick()) == kEditDone; }},
    {"resizeAutomationClip",
     [](WholeSong& s) { return s.e.resizeAutomationClip(s.any(s.d.autoPlacements), s.length()) == kEditDone; }},
    {"setAutomationPlacementSpan",
     [](WholeSong& s) {
         return s.e.setAutomationPlacementSpan(s.any(s.d.autoPlacements), s.length() * 2) == kEditDone;
     }},
    {"trimAutomationPlacement",
     [](WholeSong& s) {
         const uint32_t p = s.any(s.d.autoPlacements);
         const AutoPlacement* row = s.d.automationPlacementById(p);
         return s.e.trimAutomationPlacement(p, (row ? row->start : 0) + int64_t(s.pick(9)) * 120 - 480) == kEditDone;
     }},
    {"duplicateAutomationPlacement",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.duplicateAutomationPlacement(s.any(s.d.autoPlacements), s.tick(), s.chance(50), &out) == kEditDone;
     }},
    {"makeAutomationUnique",
     [](WholeSong& s) { return s.e.makeAutomationUnique(s.any(s.d.autoPlacements)) == kEditDone; }},
    {"deleteAutomationPlacement",
     [](WholeSong& s) { return s.e.deleteAutomationPlacement(s.any(s.d.autoPlacements)) == kEditDone; }},
    {"moveOrCopyAutomationPlacement",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.moveOrCopyAutomationPlacement(s.any(s.d.autoPlacements), s.any(s.d.lanes), s.tick(), s.chance(50),
                                                  &out) == kEditDone;
     }},
    {"eraseAutomationLane",
     [](WholeSong& s) {
         const uint32_t lane = s.any(s.d.lanes);
         s.e.history.begin("Lane");
         s.e.eraseAutomationLane(lane);
         s.e.history.end();
         return s.d.laneById(lane) == nullptr;
     }},
    {"copyAutomationPoints",
     [](WholeSong& s) {
         const uint32_t from = s.any(s.d.autoContents);
         const StoredAutoClip* c = s.d.automationClipById(from);
         if (!c) return false;
         uint32_t to = from;
         for (const StoredAutoClip& o : s.d.autoContents)
             if (o.laneId == c->laneId && o.id != from) to = o.id;
         s.e.history.begin("Points");
         s.e.copyAutomationPoints(from, to);
         s.e.history.end();
         return true;
     }},

    {"moveOrCopyPlacement",
     [](WholeSong& s) {
         const uint32_t p = s.any(s.d.placements);
         const Track* t = s.d.trackById(s.any(s.d.tracks));
         const uint32_t voice = t ? s.voiceOf(t->id) : s.any(s.d.voices);
         uint32_t out = 0;
         return s.e.moveOrCopyPlacement(p, voice, s.tick(), uint8_t(s.pick(s.chance(95) ? 3 : 5)), &out) == kEditDone;
     }},
    {"splitPlacement",
     [](WholeSong& s) {
         const uint32_t p = s.any(s.d.placements);
         const Placement* row = s.d.placementById(p);
         const int64_t at = row ? row->start + int64_t(s.pick(16)) * 240 : s.tick();
         uint32_t out = 0;
         return s.e.splitPlacement(p, at, &out) == kEditDone;
     }},
    {"splitAutomationPlacement",
     [](WholeSong& s) {
         const uint32_t p = s.any(s.d.autoPlacements);
         const AutoPlacement* row = s.d.automationPlacementById(p);
         const int64_t at = row ? row->start + int64_t(1 + s.pick(8)) * 120 : s.tick();
         uint32_t out = 0;
         return s.e.splitAutomationPlacement(p, at, &out) == kEditDone;
     }},
    {"splitAutomationPlacementAt",
     [](WholeSong& s) {
         const uint32_t p = s.any(s.d.autoPlacements);
         const AutoPlacement* row = s.d.automationPlacementById(p);
         return s.e.splitAutomationPlacementAt(p, row ? row->start + int64_t(1 + s.pick(8)) * 120 : s.tick()) != 0;
     }},
};

}  // namespace kv
