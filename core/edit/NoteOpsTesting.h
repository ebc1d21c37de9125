#pragma once

// Test helpers: random calls of the note, notation and keys edits over a
// WholeSong, one entry per operation by its name. Each answers whether the
// operation did its work (answer 0, or what the worker gives back).

#include <vector>

#include "core/edit/Refret.h"
#include "core/edit/WholeSongTesting.h"

namespace kv {

struct EditOp {
    const char* name;
    bool (*run)(WholeSong& s);
};

inline const EditOp kNoteOps[] = {
    {"addFrettedNote",
     [](WholeSong& s) {
         uint64_t out = 0;
         return s.e.addFrettedNote(s.clipOf(s.chance(70) ? kTrackStrings : kTrackDrums), s.tick() / 4,
                                   s.length() / 2 + 60, s.between(-1, 6), s.between(-1, 15), s.between(0, 127),
                                   &out) == kEditDone;
     }},
    {"deleteNote", [](WholeSong& s) { return s.e.deleteNote(s.anyNote()) == kEditDone; }},
    {"setNoteStart", [](WholeSong& s) { return s.e.setNoteStart(s.anyNote(), s.tick() / 4) == kEditDone; }},
    {"setNoteLength", [](WholeSong& s) { return s.e.setNoteLength(s.anyNote(), s.length() - 10) == kEditDone; }},
    {"setVelocity", [](WholeSong& s) { return s.e.setVelocity(s.anyNote(), s.between(-5, 200)) == kEditDone; }},
    {"setDetune", [](WholeSong& s) { return s.e.setDetune(s.anyNote(), s.between(-150, 150)) == kEditDone; }},
    {"setNoteFlags",
     [](WholeSong& s) { return s.e.setNoteFlags(s.anyNote(), s.chance(30) ? 0 : 1u << s.pick(26)) == kEditDone; }},
    {"setNoteTechniqueChoice",
     [](WholeSong& s) { return s.e.setNoteTechniqueChoice(s.anyNote(), s.pick(4)) == kEditDone; }},
    {"setFingering",
     [](WholeSong& s) {
         const uint8_t f[3] = {uint8_t(s.pick(7)), uint8_t(s.pick(3)), uint8_t(s.pick(5))};
         return s.e.setFingering(s.anyNote(), s.chance(80) ? f : nullptr) == kEditDone;
     }},
    {"setNoteElementOffset",
     [](WholeSong& s) {
         return s.e.setNoteElementOffset(s.anyNote(), s.pick(5), s.between(-200, 200), s.between(-5, 5)) == kEditDone;
     }},
    {"setNoteText",
     [](WholeSong& s) { return s.e.setNoteText(s.anyNote(), s.chance(70) ? " riff " : "") == kEditDone; }},
    {"setLyric",
     [](WholeSong& s) { return s.e.setLyric(s.anyNote(), s.chance(80) ? "la" : nullptr, s.chance(50)) == kEditDone; }},
    {"setVerseLyric",
     [](WholeSong& s) {
         return s.e.setVerseLyric(s.anyNote(), s.pick(6), s.chance(80) ? "do" : nullptr, s.chance(50)) == kEditDone;
     }},
    {"setNoteHints",
     [](WholeSong& s) {
         const int32_t past = s.chance(10) ? 3 : 0;
         return s.e.setNoteHints(s.anyNote(), s.between(-1, 1), s.pick(3) + past, s.pick(3), s.pick(4)) == kEditDone;
     }},
    {"setNoteSpell", [](WholeSong& s) { return s.e.setNoteSpell(s.anyNote(), s.between(-2, 2)) == kEditDone; }},
    {"setFret", [](WholeSong& s) { return s.e.setFret(s.anyNote(), s.between(-2, 30)) == kEditDone; }},
    {"setString", [](WholeSong& s) { return s.e.setString(s.anyNote(), s.between(-1, 7), s.chance(50)) == kEditDone; }},
    {"setBend",
     [](WholeSong& s) {
         Bend b{};
         b.count = uint8_t(s.pick(4));
         for (uint32_t i = 0; i < b.count; ++i)
             b.points[i] = BendPoint{uint16_t(300 * i), int16_t(s.between(-200, 200))};
         return s.e.setBend(s.anyNote(), s.chance(85) ? &b : nullptr) == kEditDone;
     }},
    {"setGraces",
     [](WholeSong& s) {
         Graces g{};
         g.count = uint8_t(s.pick(3));
         for (uint32_t i = 0; i < g.count; ++i)
             g.notes[i] =
                 GraceNote{int16_t(-240 + 120 * int32_t(i)), 60, uint8_t(s.pick(6)), uint8_t(s.pick(8)), 80, 0};
         return s.e.setGraces(s.anyNote(), &g) == kEditDone;
     }},
    {"setNoteMod",
     [](WholeSong& s) {
         ModCurve c{};
         c.pointCount = uint8_t(1 + s.pick(6));
         for (uint32_t i = 0; i < c.pointCount; ++i) c.points[i] = ModPoint{uint16_t(100 * i), int16_t(s.pick(100))};
         return s.e.setNoteMod(s.anyNote(), uint8_t(s.pick(4)), 0, s.chance(80) ? &c : nullptr) == kEditDone;
     }},
    {"setOrnament",
     [](WholeSong& s) {
         Ornament o{
             uint8_t(s.chance(50) ? 16 : 0), uint8_t(s.chance(30) ? 8 : 0), int8_t(s.between(-3, 3)), 0, 0, 0, 0};
         if (o.trill && !o.trillStep) o.trillStep = 2;
         if (!o.trill) o.trillStep = 0;
         if (!o.tremolo && !o.trill) o.tremolo = 32;
         return s.e.setOrnament(s.anyNote(), s.chance(85) ? &o : nullptr) == kEditDone;
     }},
    {"setLyrics",
     [](WholeSong& s) {
         uint32_t used = 0;
         return s.e.setLyrics(s.any(s.d.contents), s.tick() / 8, s.chance(50) ? "a-b - c d" : "x", &used, s.pick(5)) ==
                kEditDone;
     }},
    {"writeNote",
     [](WholeSong& s) {
         const uint64_t h = s.anyNote();
         EntitySnapshot n;
         if (s.e.readNote(h, &n) != kEditDone) return false;
         n.noteCore.velocity = uint8_t(s.between(0, 127));
         return s.e.writeNote(h, n) == kEditDone;
     }},

    {"addChord",
     [](WholeSong& s) {
         uint64_t out = 0;
         return s.e.addChord(s.any(s.d.contents), s.tick() / 4, s.chance(70) ? "Dm7" : nullptr, &out) == kEditDone;
     }},
    {"editChord",
     [](WholeSong& s) {
         Chord c{};
         c.start = int64_t(s.pick(8)) * 240;
         c.setName(s.chance(80) ? "F#m" : "");
         return s.e.editChord(s.anyChord(), c) == kEditDone;
     }},
    {"deleteChord", [](WholeSong& s) { return s.e.deleteChord(s.anyChord()) == kEditDone; }},
    {"setChordOffset",
     [](WholeSong& s) {
         const uint64_t c = s.anyChord();
         s.e.history.begin("Offset");
         const EditResult r = s.e.setChordOffset(c, s.between(-200, 200), s.between(-3, 3));
         s.e.history.end();
         return r == kEditDone;
     }},
    {"toggleArticulation",
     [](WholeSong& s) {
         const std::vector<uint64_t> n = s.someNotes();
         return s.e.toggleArticulation(n.data(), uint32_t(n.size()), 1u << s.pick(26)) == kEditDone;
     }},
    {"setTechnique",
     [](WholeSong& s) {
         const std::vector<uint64_t> n = s.someNotes();
         return s.e.setTechnique(n.data(), uint32_t(n.size()), s.between(-1, 2)) == kEditDone;
     }},
    {"putSlur",
     [](WholeSong& s) {
         const StoredClip* c = s.d.clipById(s.clipOf(kTrackStrings));
         if (!c || c->notes.count < 2) return false;
         Slur slur{s.d.takeNextId(),   c->id, c->notes[0], c->notes[1 + s.pick(c->notes.count - 1)],
                   uint8_t(s.pick(3)), 0,     {}};
         if (!s.d.isSlurValid(slur)) return false;
         s.e.history.begin("Slur");
         s.e.putSlur(slur);
         s.e.history.end();
         return true;
     }},
    {"addSlur",
     [](WholeSong& s) {
         const StoredClip* c = s.d.clipById(s.clipOf(kTrackStrings));
         const uint64_t a = c && c->notes.count ? c->notes[0] : s.anyNote();
         const uint64_t b = c && c->notes.count ? c->notes[s.pick(c->notes.count)] : s.anyNote();
         uint32_t out = 0;
         return s.e.addSlur(a, b, s.pick(3), s.pick(3), &out) == kEditDone;
     }},
    {"slurNotes",
     [](WholeSong& s) {
         const std::vector<uint64_t> n = s.someNotes();
         uint32_t out = 0;
         return s.e.slurNotes(n.data(), uint32_t(n.size()), s.pick(3), &out) == kEditDone;
     }},
    {"flipSlurs",
     [](WholeSong& s) {
         const std::vector<uint64_t> n = s.someNotes();
         static uint32_t line = 0;
         line = s.pick(40);
         SlurAboveTest above = [](void* user, uint32_t slur) { return *static_cast<uint32_t*>(user) < slur; };
         return s.e.flipSlurs(n.data(), uint32_t(n.size()), s.chance(50) ? above : nullptr, &line) == kEditDone;
     }},
    {"setSlurKind",
     [](WholeSong& s) {
         const std::vector<uint64_t> n = s.someNotes();
         return s.e.setSlurKind(n.data(), uint32_t(n.size()), s.pick(3)) == kEditDone;
     }},
    {"setSlurPlacement",
     [](WholeSong& s) {
         const std::vector<uint64_t> n = s.someNotes();
         return s.e.setSlurPlacement(n.data(), uint32_t(n.size()), s.pick(3)) == kEditDone;
     }},
    {"resetSlurPlacements",
     [](WholeSong& s) {
         s.e.resetSlurPlacements();
         return true;
     }},
    {"removeSlurs",
     [](WholeSong& s) {
         const std::vector<uint64_t> n = s.someNotes();
         return s.e.removeSlurs(n.data(), uint32_t(n.size())) == kEditDone;
     }},
    {"setLayers",
     [](WholeSong& s) {
         LayerSpec specs[3];
         static const char* names[] = {"Verse", "Chorus", "Solo"};
         const uint32_t n = s.pick(4);
         for (uint32_t i = 0; i < n; ++i) {
             specs[i] = LayerSpec{};
             specs[i].name = names[i];
             specs[i].fade = s.pick(5000);
             specs[i].count = s.pick(3);
             for (uint32_t k = 0; k < specs[i].count; ++k) {
                 specs[i].tracks[k] = s.any(s.d.tracks);
                 specs[i].levels[k] = s.pick(2001);
             }
         }
         return s.e.setLayers(specs, n) == kEditDone;
     }},
    {"removeLayerTrack",
     [](WholeSong& s) {
         s.e.history.begin("Layers");
         s.e.removeLayerTrack(s.any(s.d.tracks));
         s.e.history.end();
         return true;
     }},
    {"setRhythm",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.setRhythm(s.any(s.d.contents), int64_t(s.pick(8)) * 240 - (s.chance(5) ? 480 : 0), 480, 3, 2, 4,
                              &out) == kEditDone;
     }},
    {"automaticRhythm",
     [](WholeSong& s) {
         return s.e.automaticRhythm(s.any(s.d.contents), s.tick() / 8, 480 + s.length()) == kEditDone;
     }},
    {"quantizeToRhythm", [](WholeSong& s) { return s.e.quantizeToRhythm(s.any(s.d.tuplets)) == kEditDone; }},
    {"setClef",
     [](WholeSong& s) { return s.e.setClef(s.any(s.d.tracks), s.pick(2), s.pick(8), s.between(-1, 3)) == kEditDone; }},
    {"removeClef",
     [](WholeSong& s) {
         if (s.d.clefs.count && s.chance(80)) {
             const Clef c = s.d.clefs[s.pick(s.d.clefs.count)];
             return s.e.removeClef(c.track, c.staff, c.bar) == kEditDone;
         }
         return s.e.removeClef(s.any(s.d.tracks), 0, s.pick(8)) == kEditDone;
     }},
    {"automaticClefs",
     [](WholeSong& s) {
         return s.e.automaticClefs(s.chance(30) ? 0 : s.any(s.d.tracks), s.chance(50) ? 255 : s.pick(2)) == kEditDone;
     }},
    {"setDrumPad",
     [](WholeSong& s) {
         return s.e.setDrumPad(s.trackOf(kTrackDrums), s.pick(10), s.chance(50), s.between(-1, 51), s.pick(3)) ==
                kEditDone;
     }},

    {"setKeysRange",
     [](WholeSong& s) {
         const uint32_t low = s.pick(60);
         return s.e.setKeysRange(s.trackOf(kTrackKeys), uint8_t(low), uint8_t(low + 40 + s.pick(28))) == kEditDone;
     }},
    {"fitKeysRangeToNotes", [](WholeSong& s) { return s.e.fitKeysRangeToNotes(s.trackOf(kTrackKeys)) == kEditDone; }},
    {"setKeysRows",
     [](WholeSong& s) { return s.e.setKeysRows(s.trackOf(kTrackKeys), uint8_t(s.pick(4))) == kEditDone; }},
    {"setHands", [](WholeSong& s) { return s.e.setHands(s.trackOf(kTrackKeys), uint8_t(s.pick(16))) == kEditDone; }},
    {"addKeysNote",
     [](WholeSong& s) {
         uint64_t out = 0;
         return s.e.addKeysNote(s.clipOf(kTrackKeys), s.tick() / 4, 240, uint8_t(30 + s.pick(70)), 90, &out) ==
                kEditDone;
     }},
    {"setPitch", [](WholeSong& s) { return s.e.setPitch(s.noteOf(kTrackKeys), 30 + s.pick(70)) == kEditDone; }},
    {"refret",
     [](WholeSong& s) {
         const std::vector<uint64_t> n = s.someNotes();
         return refret(&s.e, n.data(), uint32_t(n.size())) == kEditDone;
     }},
};

}  // namespace kv
