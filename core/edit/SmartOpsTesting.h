#pragma once

// Test helpers: random calls of the Smart track, part and groove edits over
// a WholeSong, one entry per operation by its name.

#include "core/edit/NoteOpsTesting.h"

namespace kv {

inline uint32_t anySmartPart(WholeSong& s) { return s.any(s.d.smartParts); }

inline const EditOp kSmartOps[] = {
    {"setSmartTrack", [](WholeSong& s) { return s.e.setSmartTrack(s.any(s.d.tracks), s.pick(33)) == kEditDone; }},
    {"setBand", [](WholeSong& s) { return s.e.setBand(s.pick(28)) == kEditDone; }},
    {"addSmartTrack",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addSmartTrack(s.pick(5), s.pick(33), &out) == kEditDone;
     }},
    {"pickBassSound", [](WholeSong& s) { return s.e.pickBassSound(s.any(s.d.tracks), s.pick(33)) == kEditDone; }},
    {"addSmartPart",
     [](WholeSong& s) {
         uint32_t out = 0;
         const int64_t start = s.tick();
         return s.e.addSmartPart(s.any(s.d.tracks), start, start + s.length() + (s.chance(90) ? 480 : 0),
                                 s.pick(33), &out) == kEditDone;
     }},
    {"changeSmartPart",
     [](WholeSong& s) {
         const SmartPart* p = s.d.smartPartById(anySmartPart(s));
         SmartPart row{};
         if (p) row = *p;
         else row.id = kMissingId;
         switch (s.pick(6)) {
             case 0: row.style = uint8_t(s.pick(33)); break;
             case 1: row.intensity = uint8_t(s.pick(7)); break;
             case 2: row.complexity = uint8_t(s.pick(6)); break;
             case 3: row.seed = uint32_t(s.rng()); break;
             case 4: row.flags = uint8_t(s.pick(16)); break;
             default: row.density = uint8_t(s.pick(6)); break;
         }
         return s.e.changeSmartPart(row) == kEditDone;
     }},
    {"removeSmartPart", [](WholeSong& s) { return s.e.removeSmartPart(anySmartPart(s)) == kEditDone; }},
    {"convertSmartPartToNotes",
     [](WholeSong& s) {
         const int64_t from = s.chance(50) ? 0 : s.tick();
         const int64_t to = s.chance(50) ? int64_t(1) << 40 : from + s.length() * 8;
         return s.e.convertSmartPartToNotes(anySmartPart(s), from, to, 0, s.chance(50)) == kEditDone;
     }},
    {"insertGroove",
     [](WholeSong& s) {
         const uint32_t clip = s.clipOf(kTrackDrums);
         const StoredClip* c = s.d.clipById(clip);
         const int64_t bars[2] = {3840, s.chance(80) ? 3840 : 0};
         uint32_t count = 0;
         return s.e.insertGroove(c ? c->trackId : kMissingId, clip, c ? int64_t(s.pick(uint32_t(c->length))) : 0,
                                 bars, s.pick(46), &count, s.pick(4)) == kEditDone;
     }},
};

}  // namespace kv
