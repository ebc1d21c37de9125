#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/io/export/ExportNotes.h"

namespace kv {

// Per exported track, filled while beats are written and read when the track
// element is written after the bar walk.
struct GpifTrackLists {
    Array<uint8_t> drumNotes;        // MIDI notes of drum hits, first use first: the InstrumentArticulation index
    Array<const Chord*> diagrams;    // chords distinct by content, first use first: the Chord and item id
};

// One entry of the rhythm table; its index is its id.
struct GpifRhythm {
    uint8_t noteValue;  // 0 whole ... 6 sixty-fourth
    uint8_t dots;
    uint8_t tupletNum;  // 0 and 0 outside tuplets
    uint8_t tupletDen;
};

// The state of one score.gpif write. Sections are built as texts while the
// bars are walked and joined once at the end, so no document tree is kept.
struct GpifWriter {
    ExportContext* ctx;
    const Document* doc;
    ExportReport* report;  // may be null: nothing is counted then
    Allocator* allocator;
    uint8_t cleanRhythm;
    Array<char>* documentText;
    Array<char> masterBars;
    Array<char> bars;
    Array<char> voices;
    Array<char> beats;
    Array<char> notes;
    Array<GpifRhythm> rhythms;
    uint32_t nextBarId;
    uint32_t nextVoiceId;
    uint32_t nextBeatId;
    uint32_t nextNoteId;
    Array<VoiceExport> voiceExports;  // exported track t, voice slot v at t * 4 + v
    Array<GpifTrackLists> trackLists;
};

// printf into a text, C conventions (a point as decimal separator); an empty
// result or a formatting error appends nothing.
void gpifAppendFormat(Array<char>* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// s (null counts as empty) as one or more CDATA sections that read back as s.
void appendCdata(Array<char>* text, const char* s);
// The id of the rhythm, adding it to the table the first time it is asked for.
uint32_t rhythmId(GpifWriter* w, uint8_t noteValue, uint8_t dots, uint8_t tupletNum, uint8_t tupletDen);
// Appends a decimal id to a space-separated list.
void appendIdToList(Array<char>* list, uint32_t id);

// The whole score.gpif text appended to out. False, out untouched, when no
// track of the song can be written.
bool writeGpif(GpifWriter* w, const char* title, Array<uint8_t>* out);
// One notated beat of one voice in one bar: its grace beats, then itself.
void writeGpifBeat(GpifWriter* w, uint32_t slot, VoiceExport* voice, uint32_t bar, uint32_t beat,
                   Array<char>* beatList);

// The song as a .gp package (VERSION, Content/PartConfiguration,
// Content/score.gpif) appended to out. allocator null: the default one. The
// report (may be null) is cleared first. Only bit 0 of cleanRhythm counts.
// False, out untouched, when no track can be written or the zip fails.
bool writeGuitarPro7(const Document& doc, const char* title, Allocator* allocator, Array<uint8_t>* out,
                     ExportReport* report, uint32_t cleanRhythm);

}  // namespace kv
