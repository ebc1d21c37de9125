#pragma once

// The song every export case writes: 300 bars of 4/4 (a 3/4 bar every 32),
// tempo changes and a ramp, markers, a key change, and 8 tracks (five
// fretted, a bass, keys with lyrics, drums), each a clip of 4 bars of eighths
// and quarters per 4 bars, half of them played again by a repeating
// placement. Notes carry bends, slides, hammer-ons, graces and ornaments.

#include <cstdint>
#include <cstring>

#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"

namespace kv::bench {

constexpr uint32_t kExportBars = 300;
constexpr uint32_t kExportTracks = 8;

inline uint64_t putExportNote(Document* d, uint32_t clip, const Track& t, int64_t start, int64_t length,
                              uint32_t n) {
    EntitySnapshot s;
    s.clear();
    s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
    s.noteCore.start = start;
    s.noteCore.length = length;
    s.noteCore.velocity = uint8_t(70 + n % 40);
    s.noteClip.clip = int32_t(clip);
    if (t.kind == kTrackKeys) {
        s.noteCore.pitch = uint8_t(60 + n % 12);
        if (n % 2 == 0) {
            s.mask |= ComponentBit::kLyric;
            std::strcpy(s.lyric.text, n % 4 ? "la" : "lo");
            s.lyric.hyphen = n % 4 == 0;
        }
    } else {
        s.mask |= ComponentBit::kStringFret;
        s.stringFret.string = uint8_t(t.kind == kTrackDrums ? n % 3 : n % t.count);
        s.stringFret.fret = int8_t(t.kind == kTrackDrums ? 0 : n % 12);
        const int32_t pitch = d->pitchAt(clip, s.stringFret.string, s.stringFret.fret);
        s.noteCore.pitch = uint8_t(pitch < 0 ? 60 : pitch);
        if (t.kind == kTrackStrings) {
            if (n % 7 == 0) {
                s.mask |= ComponentBit::kBend;
                s.bend.preset(1);
            }
            if (n % 5 == 0) {
                s.mask |= ComponentBit::kArticulations;
                s.articulations.bits = n % 10 ? ArticulationBit::kHammerOn : ArticulationBit::kSlideToNext;
            }
            if (n % 11 == 0) {
                s.mask |= ComponentBit::kOrnament;
                s.ornament.tremolo = 16;
            }
        }
    }
    if (!isRecordValid(*d, s)) s.mask &= ~(ComponentBit::kBend | ComponentBit::kOrnament);
    uint64_t h;
    d->newEntityId(&h);
    d->putEntity(h, &s, nullptr);
    return h;
}

inline void buildExportSong(Document* d) {
    for (uint32_t bar = 32; bar < kExportBars; bar += 32) {
        putRow(d, kRecordMeter, Meter{bar, 3, 4, 0, 0});
        putRow(d, kRecordMeter, Meter{bar + 1, 4, 4, 0, 0});
    }
    for (uint32_t bar = 0; bar < kExportBars; bar += 16) {
        Marker m{};
        m.id = d->takeNextId();
        m.tick = d->meters.barStart(bar);
        Marker::setName(m, bar % 32 ? "Chorus" : "Verse");
        putRow(d, kRecordMarker, m);
    }
    putRow(d, kRecordKeySignature, KeySignature{100, 2, 0, {}});
    putRow(d, kRecordTempoPoint, TempoPointRow{d->meters.barStart(64), 132.0, 1, {}});
    putRow(d, kRecordTempoPoint, TempoPointRow{d->meters.barStart(68), 140.0, 0, {}});
    putRow(d, kRecordTempoPoint, TempoPointRow{d->meters.barStart(200), 96.0, 0, {}});

    for (uint32_t k = 0; k < kExportTracks; ++k) {
        Track t;
        if (k == 6) d->makeKeysTrack(&t, "Voice", 0, 21, 108);
        else if (k == 7) d->makeDrumTrack(&t, "Drums", 0);
        else d->makeStringTrack(&t, k == 5 ? "Bass" : "Guitar", 0);
        if (k == 5) t.count = 4;
        putRow(d, kRecordTrack, t);
        const uint32_t voice = d->addVoice(t.id);
        const Track& row = *d->trackById(t.id);
        for (uint32_t bar = 0; bar < kExportBars; bar += 8) {
            // One clip of 4 bars, played twice by one placement.
            const int64_t start = d->meters.barStart(bar);
            const int64_t length = d->meters.barStart(bar + 4) - start;
            const uint32_t clip = d->addClip(t.id, length);
            uint32_t n = bar;
            for (int64_t at = 0; at < length; ++n) {
                const int64_t step = n % 3 == 0 ? 960 : 480;
                putExportNote(d, clip, row, at, step, n);
                at += step;
            }
            Placement p = *d->placementById(d->addPlacement(voice, clip, start));
            p.span = d->meters.barStart(bar + 8 <= kExportBars ? bar + 8 : kExportBars) - start;
            putRow(d, kRecordPlacement, p);
        }
    }
}

}  // namespace kv::bench
