#pragma once

// Test helpers for the harmony edits: songs of keys, guitar, drums and
// chords tracks built straight into the Document, and readers of the chord
// symbols a song shows.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/edit/StepTesting.h"
#include "core/edit/harmony/ChordsTrack.h"
#include "core/model/DocumentTesting.h"

namespace kv {

struct Pitched {
    int64_t start;
    int64_t length;
    int32_t pitch;
};

struct HarmonyFixture : EditFixture {
    uint32_t track(uint8_t kind, const char* name) {
        Track t;
        if (kind == kTrackKeys) d.makeKeysTrack(&t, name, 0, 0, 127);
        else if (kind == kTrackChords) d.makeChordsTrack(&t, name);
        else if (kind == kTrackDrums) d.makeDrumTrack(&t, name, 0);
        else d.makeStringTrack(&t, name, 0);
        putRow(&d, kRecordTrack, t);
        d.addVoice(t.id);
        return t.id;
    }
    uint32_t voiceOf(uint32_t trackId) { return firstVoiceOf(d, trackId); }
    // A clip of the track placed at `start`, repeated over `span` when given.
    uint32_t clip(uint32_t trackId, int64_t length, int64_t start, int64_t span = 0) {
        const uint32_t c = d.addClip(trackId, length);
        const uint32_t p = d.addPlacement(voiceOf(trackId), c, start);
        if (span) {
            Placement row = *d.placementById(p);
            row.span = span;
            putRow(&d, kRecordPlacement, row);
        }
        return c;
    }
    uint32_t placementOfClip(uint32_t c) {
        for (const Placement& p : d.placements)
            if (p.clip == c) return p.id;
        return 0;
    }
    uint64_t pitched(uint32_t c, const Pitched& n) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
        s.noteCore = NoteCore{n.start, n.length, 90, uint8_t(n.pitch), 0, {}};
        s.noteClip.clip = int32_t(c);
        return put(s);
    }
    uint64_t fretted(uint32_t c, int64_t start, uint32_t string, int32_t fret, int64_t length = 240) {
        return note(c, start, string, fret, length);
    }
    // A chord symbol; `frets` (eight values) gives it a diagram at `baseFret`.
    uint64_t chord(uint32_t c, int64_t tick, const char* name, const uint8_t* frets = nullptr, uint8_t baseFret = 1) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kChord | ComponentBit::kChordClip;
        s.chord.start = tick;
        s.chord.setName(name);
        if (frets) {
            s.chord.hasFrets = 1;
            s.chord.fret = baseFret;
            std::memcpy(s.chord.frets, frets, 8);
        }
        s.chordClip.clip = int32_t(c);
        return put(s);
    }
    uint64_t put(const EntitySnapshot& s) {
        if (!isRecordValid(d, s)) return 0;
        uint64_t h = 0;
        d.newEntityId(&h);
        d.putEntity(h, &s, nullptr);
        return h;
    }
    void keySignature(uint32_t bar, int32_t fifths) {
        putRow(&d, kRecordKeySignature, KeySignature{bar, int8_t(fifths), 0, {}});
    }
    void meter(uint32_t bar, uint32_t numerator, uint32_t denominator) {
        putRow(&d, kRecordMeter, Meter{bar, uint8_t(numerator), uint8_t(denominator), 0, 0});
    }
    // The chords track's symbols as heard, (song tick, name) in time order.
    std::vector<std::pair<int64_t, std::string>> heardChords() {
        std::vector<std::pair<int64_t, std::string>> out;
        const int32_t index = d.chordsTrackIndex();
        if (index < 0) return out;
        const int64_t end = d.songEndTick();
        for (int64_t t = 0; t < end; t += 240) {
            const uint64_t h = chordAt(d, t);
            if (h) out.emplace_back(t, d.entities.component<Chord>(h).name);
        }
        return out;
    }
};

}  // namespace kv
