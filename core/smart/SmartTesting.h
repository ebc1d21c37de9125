#pragma once

// Test helpers: a small song for the Smart band (drums, a four-string bass,
// a guitar and a piano) with one chord a bar on a chords track, and the
// pitch classes of its chords worked out by hand.

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

#include "core/edit/EditTesting.h"
#include "core/model/DocumentTesting.h"
#include "core/smart/SmartChords.h"
#include "core/smart/SmartEngine.h"

namespace kv {

struct BandSong : EditFixture {
    uint32_t drums = 0, bass = 0, guitar = 0, keys = 0, chordsClip = 0;
    int64_t bars = 0;

    // One chord symbol a bar, repeated over `barCount` bars of 4/4.
    BandSong(const std::vector<const char*>& chords, uint32_t barCount, bool markers = true) : bars(barCount) {
        e.addDrumTrack("Drums", 0, &drums);
        e.addTrack("Bass", 3, &bass);
        e.addTrack("Guitar", 0, &guitar);
        e.addKeysTrack("Piano", 0, 21, 108, &keys);
        Track chordsTrack;
        d.makeChordsTrack(&chordsTrack, "Chords");
        putRow(&d, kRecordTrack, chordsTrack);
        const uint32_t voice = d.addVoice(chordsTrack.id);
        chordsClip = d.addClip(chordsTrack.id, int64_t(barCount) * 3840);
        d.addPlacement(voice, chordsClip, 0);
        for (uint32_t b = 0; b < barCount; ++b) e.addChord(chordsClip, int64_t(b) * 3840, chords[b % chords.size()], nullptr);
        e.setKeySignature(0, 0, false);
        uint32_t id = 0;
        if (markers) {
            e.addMarker(0, "Verse", 0, &id);
            e.addMarker(int64_t(barCount / 2) * 3840, "Chorus", 0, &id);
        }
        e.history.clear();
    }

    SmartPart wholeSongPart(uint32_t track, uint32_t style) {
        SmartPart p{};
        p.id = d.takeNextId();
        p.track = track;
        p.style = uint8_t(style);
        p.complexity = 3;
        p.fills = 1;
        p.flags = kSmartWholeSong;
        p.seed = p.id * 0x9E3779B1u;
        return p;
    }

    std::vector<SmartNote> generate(const SmartPart& part) {
        SmartChordArray spans;
        spans.init(nullptr);
        chordsFromAllTracks(d, &spans);
        Array<SmartNote> notes;
        notes.init(nullptr);
        generateSmartPart(d, part, spans, &notes);
        std::vector<SmartNote> out(notes.begin(), notes.end());
        notes.free();
        spans.free();
        return out;
    }
};

// Every written note of the track as (song tick, pitch, length), sorted.
inline std::vector<std::tuple<int64_t, int, int64_t>> writtenNotes(const Document& d, uint32_t track) {
    std::vector<std::tuple<int64_t, int, int64_t>> out;
    for (const Placement& p : d.placements) {
        const Voice* v = d.voiceById(p.voice);
        if (!v || v->trackId != track) continue;
        for (uint64_t h : d.clipById(p.clip)->notes) {
            const NoteCore& n = d.entities.component<NoteCore>(h);
            out.emplace_back(p.start + n.start, n.pitch, n.length);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace kv
