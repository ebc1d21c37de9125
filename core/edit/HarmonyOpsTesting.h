#pragma once

// Test helpers: random calls of the harmony edits (chords track, chord
// symbols, their repeats and transposition) over a WholeSong, one entry per
// operation by its name. Each answers whether the operation did its work.

#include <vector>

#include "core/edit/NoteOpsTesting.h"
#include "core/edit/harmony/ChordsTrack.h"
#include "core/edit/harmony/Transpose.h"

namespace kv {

// A tick inside a chords-track placement, else any tick.
inline int64_t chordsTick(WholeSong& s) {
    const uint32_t id = s.placementOf(kTrackChords);
    const Placement* p = s.d.placementById(id);
    if (!p || s.chance(10)) return s.tick();
    const int64_t length = s.d.placementLength(*p);
    return p->start + (length > 0 ? int64_t(s.pick(uint32_t(length / 240 + 1))) * 240 : 0);
}

// Notes of one clip of a fretted track.
inline std::vector<uint64_t> frettedClipNotes(WholeSong& s) {
    const StoredClip* c = s.d.clipById(s.clipOf(kTrackStrings));
    if (!c) return {};
    return std::vector<uint64_t>(c->notes.begin(), c->notes.end());
}

inline const EditOp kHarmonyOps[] = {
    {"addChordsTrack",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addChordsTrack(s.chance(50) ? "Changes" : nullptr, &out) == kEditDone;
     }},
    {"chordsTrack",
     [](WholeSong& s) {
         uint32_t out = 0;
         uint8_t created = 0;
         return s.e.chordsTrack(&out, &created) == kEditDone;
     }},
    {"addChordsTrackForSong", [](WholeSong& s) { return s.e.addChordsTrackForSong() == kEditDone; }},
    {"placementAt",
     [](WholeSong& s) {
         uint32_t clip = 0;
         int64_t inner = 0;
         return s.e.placementAt(s.trackOf(kTrackChords), s.tick(), s.chance(70), &clip, &inner);
     }},
    {"chordSlotFor",
     [](WholeSong& s) {
         uint32_t clip = 0;
         int64_t inner = 0;
         uint64_t chord = 0;
         return s.e.chordSlotFor(s.any(s.d.contents), int64_t(s.pick(8)) * 240, &clip, &inner, &chord);
     }},
    {"chordsOntoPart", [](WholeSong& s) { return s.chance(30) && s.e.chordsOntoPart(); }},
    {"repeatBars",
     [](WholeSong& s) {
         const MeterMap& m = s.d.meters;
         const uint32_t bar = s.pick(12);
         const int64_t from = s.chance(5) ? 100 : m.barStart(bar);
         return s.e.repeatBars(from, m.barStart(bar + 1 + s.pick(3)), 1 + s.pick(4), s.chance(30)) == kEditDone;
     }},
    {"isolatePass", [](WholeSong& s) { return s.e.isolatePass(chordsTick(s)) != 0; }},
    {"makePassDifferent", [](WholeSong& s) { return s.e.makePassDifferent(chordsTick(s)) == kEditDone; }},
    {"writeOutRepeat", [](WholeSong& s) { return s.e.writeOutRepeat(chordsTick(s)) == kEditDone; }},
    {"writeChord",
     [](WholeSong& s) {
         static const char* const kTexts[] = {"C", "Am7", "F#m7b5", "G/B", ""};
         uint64_t out = 0;
         return s.e.writeChord(s.tick(), kTexts[s.pick(5)], &out) == kEditDone;
     }},
    {"clearChords",
     [](WholeSong& s) {
         const int64_t from = s.tick();
         return s.e.clearChords(from, from + int64_t(s.pick(8)) * 960) == kEditDone;
     }},
    {"writeChords",
     [](WholeSong& s) {
         static const char* const kTexts[] = {"| C . Am7 . | F . G7 . | % |", "| - | Dm |", "|", "Bb Eb | F"};
         uint32_t bars = 0;
         return s.e.writeChords(s.pick(14), kTexts[s.pick(4)], &bars) == kEditDone;
     }},
    {"nameChord",
     [](WholeSong& s) {
         const std::vector<uint64_t> n = s.someNotes();
         uint64_t out = 0;
         return s.e.nameChord(n.data(), uint32_t(n.size()), s.between(-7, 7), &out) == kEditDone;
     }},
    {"transposeGroups",
     [](WholeSong& s) {
         NoteGroups groups;
         groups.init(s.d.allocator);
         const StoredClip* c = s.d.clipById(s.any(s.d.contents));
         if (c) {
             NoteGroup* g = groups.groupFor(int32_t(c->id));
             g->notes.pushMany(c->notes.data, c->notes.count);
             g->chords.pushMany(c->chords.data, c->chords.count);
         }
         groups.moveKeys = uint8_t(s.chance(50));
         TransposeResult result;
         const bool done = s.e.transposeGroups(groups, s.between(-4, 4), s.pick(2), &result) == kEditDone;
         groups.free();
         return done;
     }},
    {"transposeNotes",
     [](WholeSong& s) {
         const std::vector<uint64_t> n = s.someNotes();
         TransposeResult result;
         return s.e.transposeNotes(n.data(), uint32_t(n.size()), s.between(-5, 5), s.pick(2), &result) == kEditDone;
     }},
    {"transposeSong",
     [](WholeSong& s) { return s.e.transposeSong(s.between(-3, 3), s.pick(2), nullptr) == kEditDone; }},
    {"transposeNotesBy",
     [](WholeSong& s) {
         const std::vector<uint64_t> n = s.someNotes();
         std::vector<uint32_t> shifts;
         for (size_t i = 0; i < n.size(); ++i) shifts.push_back(uint32_t(s.between(-3, 3)));
         TransposeResult result;
         return s.e.transposeNotesBy(n.data(), shifts.data(), uint32_t(n.size()), s.pick(2), &result) == kEditDone;
     }},
    {"refretMoved",
     [](WholeSong& s) {
         const std::vector<uint64_t> n = frettedClipNotes(s);
         TransposeResult result{};
         s.e.history.begin("Re-fret moved");
         const EditResult r = s.e.refretMoved(n.data(), uint32_t(n.size()), &result);
         s.e.history.end();
         return r == kEditDone;
     }},
};

}  // namespace kv
