#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/io/export/RhythmNotation.h"
#include "core/model/Components.h"
#include "core/model/Document.h"
#include "core/model/TempoMap.h"

namespace kv {

// What the Guitar Pro writers share: a voice's notes and chord symbols laid
// out in song ticks (clips repeated over their placements, verses per pass),
// adapted to what the files hold, and the counts of what had to give way.

// Zero-filled by the writer before it writes; handed back to its caller.
struct ExportReport {
    int32_t tracksWritten;
    int32_t barsWritten;
    int32_t notesWritten;     // not counting continuations of tied notes
    int32_t rhythmAdjusted;   // notes notated at other times than they sound
    int32_t notesDropped;     // drum hits without a sound, notes no beat could take
    int32_t voicesDropped;    // voices beyond those the format holds
    int32_t tracksSkipped;    // tracks of a kind the format does not take
    int32_t notesMoved;       // given another string
    int32_t notesClamped;     // left on their string at a clamped fret
    int32_t firstMovedTrack;  // Document track index and bar (0-based) of the first moved note
    int32_t firstMovedBar;
    int32_t firstClampedTrack;
    int32_t firstClampedBar;
    int32_t staccatoAdded;
    int32_t lyricSyllables;
    int32_t lyricsDropped;
    int32_t slursLost;  // slurs that became no hammer-on or pull-off
    int32_t bendsSimplified;
};

// The working record of one writer call.
struct ExportContext {
    const Document* doc;
    Array<uint8_t>* out;          // the file being built (the writer's)
    ExportReport* report;         // or null: nothing is counted
    Allocator* allocator;         // every array of the call; null means the default
    Array<int32_t> trackIndices;  // Document track indices the file holds, in Document order
    Array<int64_t> barStarts;     // one more than the bars written
    Array<int64_t> tempoChangeTicks;  // ticks above 0 where steppedTempo has a point
    TempoMap steppedTempo;            // ramps replaced by steps every 960 ticks
    bool cleanRhythm;
    Array<SlurLegato> slurInfo;  // scratch for the clip being gathered
    Array<int32_t> usedSlurs;    // slur rows already checked in this call
};

// One gathered note, with copies of what a writer reads of its components.
struct ExportNote {
    int64_t start;
    int64_t end;     // never past the end of its placement
    uint8_t string;  // 0 the first string; 0 for pitch-only notes
    int8_t fret;     // drums: the hit's MIDI note; pitch-only notes: the pitch
    uint8_t velocity;
    bool hasBend;
    uint32_t articulations;  // ArticulationBit, harmonic fret in bits 26..30
    Bend bend;
    uint64_t ornament;  // the Ornament image: tremolo, trill, trillStep, strum, strumSpan (2), rasgueado
    bool hasStringGrace;
    GraceNote stringGrace;  // the last grace on the note's own string
    bool legatoStart;       // a hammer-on or pull-off starts here
    const char* text;       // the note's text in the Document, or null
    bool slurredFromPrevious;
    bool pitchOnly;  // a keys note without string and fret
    bool legatoEnd;  // set by the .gp writer
    bool lyricHyphen;
    uint8_t pitch;
    uint8_t technique;     // 0 none, 1 slap, 2 pop
    uint32_t fingering;    // finger, pluck, hand in bytes 0..2
    char lyric[32];        // the syllable this pass shows, NUL-terminated
    Graces graces;
};

struct ExportChord {
    int64_t tick;
    const Chord* chord;  // in the Document
};

// One voice slot of one exported track; notes[i] is event i of the notation.
struct VoiceExport {
    Array<ExportNote> notes;
    Array<ExportChord> chords;
    RhythmResult notation;
    uint32_t trackIndex;
};

// Arrays empty over the allocator (null: the default one), counters untouched.
void initExportContext(ExportContext* ctx, const Document* doc, Array<uint8_t>* out, ExportReport* report,
                       Allocator* allocator, bool cleanRhythm);
void freeExportContext(ExportContext* ctx);
void initVoiceExport(VoiceExport* voice, Allocator* allocator, uint32_t trackIndex);
void freeVoiceExport(VoiceExport* voice);

// Appends the notes that voice voiceId of Document track trackIndex sounds,
// in placement, repetition and clip order (not sorted).
void gatherVoiceNotes(ExportContext* ctx, uint32_t trackIndex, int32_t voiceId, Array<ExportNote>* out);
// Appends the voice's chord symbols, then sorts the whole array by tick,
// keeping the order of equal ticks.
void gatherVoiceChords(ExportContext* ctx, int32_t voiceId, Array<ExportChord>* out);
// Whether the note sounds on, tied, in the beat after this one.
bool continuesInNextBeat(const RhythmResult& notation, uint32_t bar, uint32_t beat, int32_t noteIndex);

}  // namespace kv
