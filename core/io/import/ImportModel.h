#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/model/Components.h"

namespace kv {

// The neutral record every score reader fills before the assembly turns it
// into a song. Positions are a source-bar index plus ticks (960 to a quarter)
// from that bar's start, so a reader never has to know how repeats unroll.

// One master bar.
struct ImportBar {
    uint8_t numerator;     // 1..99
    uint8_t denominator;   // 1, 2, 4, 8, 16 or 32
    uint8_t repeatStart;   // a repeat section begins here
    uint8_t sectionStart;  // a marker or section name stands here
    uint16_t repeatCount;  // on a repeat's closing bar: passes in all (0 or 1: none)
    uint16_t endings;      // bit n-1: the bar belongs to alternate ending n
    uint8_t hasKey;
    int8_t keyFifths;  // -7..7
    uint8_t keyMinor;
    uint8_t marks;       // kImportMark... bits
    uint8_t jump;        // 0 none, 1 da capo, 2 dal segno, 3 dal segno segno
    uint8_t jumpTarget;  // 0 plain, 1 al coda, 2 al double coda, 3 al fine
    uint8_t toCoda;      // 1 to coda, 2 to double coda (both may be set)
    double contentLength;  // end of the latest note that starts in the bar; 0 unknown
};

constexpr uint8_t kImportMarkSegno = 1;
constexpr uint8_t kImportMarkSegnoSegno = 2;
constexpr uint8_t kImportMarkCoda = 4;
constexpr uint8_t kImportMarkDoubleCoda = 8;
constexpr uint8_t kImportMarkFine = 16;

constexpr uint8_t kImportJumpDaCapo = 1;
constexpr uint8_t kImportJumpDalSegno = 2;
constexpr uint8_t kImportJumpDalSegnoSegno = 3;

struct ImportTrack {
    char name[48];  // empty: "Guitar", "Drums" or "Keys"
    uint8_t isDrums;
    uint8_t stringCount;  // 1..16
    uint8_t tuning[16];   // open pitch of string index 0, 1, ...
    uint8_t capo;
    uint8_t maxFret;
    uint8_t program;
    uint8_t volume;  // 0..127
    int8_t pan;      // -64..63
    uint8_t mute;
    uint8_t solo;
    uint8_t voices;  // bit v: voice v holds notes (voice 0 is made anyway)
    uint8_t isKeys;
    int8_t ampPreset;  // built-in amp preset, negative for none
    int8_t transpose;  // written transposition, -31..31 taken
    uint8_t leftHandVoices;
};

constexpr uint8_t kImportNoString = 255;

struct ImportNote {
    double start;  // ticks from the start of startBar
    double length;
    uint32_t startBar;
    uint32_t endBar;
    double endOffset;  // ticks from the start of endBar to the note's end
    uint8_t track;
    uint8_t voice;   // 0..3
    uint8_t string;  // index into the track's tuning, kImportNoString for none
    uint8_t fret;    // fret; keys: pitch; drums: General MIDI drum note
    uint8_t velocity;
    uint8_t drumPiece;
    uint8_t drumTechnique;
    uint8_t hasDrumPiece;
    uint8_t isGrace;  // 1 before the beat, 2 on the beat
    uint32_t articulations;
    Bend bend;
    double graceTarget;    // grace: start of its main note in the same bar
    double writtenLength;  // the reader's own
    ModCurve whammy;
    uint8_t tremolo;     // 8, 16, 32, 64; 0 none
    uint8_t trillSpeed;  // as tremolo
    int16_t trillTo;     // the trill's other fret (keys: pitch)
    uint8_t strum;       // 1..4
    uint8_t rasgueado;
    uint8_t lyricHyphen;
    int16_t strumSpan;
    char lyric[24];
    char verses[4][24];
    uint8_t verseHyphens[4];
    char text[32];
    int8_t hairpin;  // +1 crescendo, -1 diminuendo starts here
    uint8_t finger;
    uint8_t pluck;
    uint8_t hand;
    uint8_t handReserved;
    uint8_t staff;      // keys: 1 upper, 2 lower, 0 none
    uint8_t technique;  // 1 slap, 2 pop
};

struct ImportTempo {
    uint32_t bar;
    uint8_t ramp;
    double offset;
    double bpm;  // 0 or less: the tempo in force there
};

struct ImportAutomation {
    uint32_t bar;
    uint8_t track;
    uint8_t target;  // lane target: 3 program, 4 volume, 5 pan, 0 controller
    uint8_t number;
    int32_t value;
    double offset;
    double position;  // share of the bar, used instead of offset when 0 or more
    double duration;  // above 0: glide from the previous value over that many ticks
};

struct ImportMarker {
    uint32_t bar;
    uint32_t color;  // 0xRRGGBB, 0 none
    char name[48];
};

struct ImportChord {
    uint32_t bar;
    double offset;
    uint8_t track;
    uint8_t voice;
    uint8_t hasDiagram;
    uint8_t baseFret;
    uint8_t frets[8];  // per string index
    char name[28];
};

struct ImportTuplet {
    uint32_t bar;
    uint8_t track;
    uint8_t voice;
    uint8_t count;
    uint8_t normal;
    uint8_t unit;  // k of a 1/2^k note, 2..6
    double offset;
    double length;
};

struct ImportSlur {
    int32_t first;  // indices into notes
    int32_t last;
    uint8_t kind;       // 0 slur, 1 phrasing, 2 dashed
    uint8_t placement;  // 0 automatic, 1 above, 2 below
};

struct ImportScore {
    int32_t version;  // format version x 100 where known
    Array<ImportBar> bars;
    Array<ImportTrack> tracks;
    Array<ImportNote> notes;  // nondecreasing startBar
    Array<ImportTempo> tempos;
    Array<ImportAutomation> automations;
    Array<ImportMarker> markers;
    Array<ImportChord> chords;
    Array<ImportTuplet> tuplets;
    Array<ImportSlur> slurs;
    Array<double> barStarts;  // the reader's own bookkeeping
    double tempo;
    uint8_t tempoRamp;
    uint8_t pickup;
    uint32_t skippedNotes;
    int32_t adjustedNotes;
    char title[64];
    char artist[64];
    char subtitle[64];
    char composer[64];
    char arranger[64];
};

// What an assembly put into the song.
struct ImportReport {
    int32_t version;
    int32_t tracks;
    int32_t bars;
    int32_t barsPlayed;
    int32_t notesPut;
    int32_t notesRead;
    int32_t graces;
    int32_t whammies;
    int32_t notesSkipped;
    int32_t tremolos;
    int32_t trills;
    int32_t strums;
    int32_t staccatos;
    int32_t pickStrokes;
    int32_t markers;
    int32_t chordSymbols;
    int32_t carriedNotes;
    int32_t tuplets;
    int32_t rasgueados;
    int32_t slurs;
    int32_t navigationBars;
    char title[64];
    char artist[64];
};

// Makes every array of a zeroed model empty on the allocator (null: the
// default) and clears the texts.
void initImportScore(ImportScore* model, Allocator* allocator);
// Returns every array's storage; harmless twice.
void freeImportScore(ImportScore* model);

// Appending through one reserve function per element type.
ImportBar* reserveImportBar(ImportScore* model);
ImportTrack* reserveImportTrack(ImportScore* model);
ImportNote* reserveImportNote(ImportScore* model);
ImportMarker* reserveImportMarker(ImportScore* model);
ImportChord* reserveImportChord(ImportScore* model);
ImportTuplet* reserveImportTuplet(ImportScore* model);

// Reads a navigation text ("D.S. al Coda", "To Coda", "Fine") into the bar
// fields; false, all outputs 0, for a text it does not know.
bool jumpTextParse(const char* text, uint8_t* jump, uint8_t* jumpTarget, uint8_t* toCoda, uint8_t* mark);

// Appends the indices of the bars in playing order: repeats, alternate
// endings and jumps unrolled; at most kMaxPlayedBars entries.
constexpr uint32_t kMaxPlayedBars = 100000;
void playOrder(const Array<ImportBar>& bars, Array<uint32_t>* order);

// A meter whose bar lasts `ticks`; false when none fits.
bool pickupMeter(double ticks, uint8_t* numerator, uint8_t* denominator);
// Gives a short first bar the meter of its content and sets `pickup`.
bool applyPickupBar(ImportScore* model);

// Per track and voice, the tuplet group being gathered from the beats.
struct TupletSlot {
    int32_t bar;
    uint8_t count;
    uint8_t normal;
    uint8_t active;
    uint8_t reserved;
    double start;
    double writtenSum;
    double unit;
    double playedSum;
};

constexpr uint32_t kTupletSlotCount = 512;

struct TupletSlots {
    TupletSlot slots[kTupletSlotCount];
};

// Turns per-beat tuplet marks into ImportTuplet rows.
void accumulateTuplet(TupletSlots* slots, ImportScore* model, uint32_t track, uint32_t voice, int32_t bar,
                      double offset, double writtenLength, double unit, uint8_t count, uint8_t normal,
                      double playedLength);
void flushTuplet(TupletSlots* slots, ImportScore* model, uint32_t slot);
void flushTuplets(TupletSlots* slots, ImportScore* model);

// Spreads crescendos and diminuendos over the velocities of the notes after them.
void applyHairpins(ImportScore* model, Allocator* allocator);

// A Guitar Pro whammy-bar curve: up to 8 points on 0..1000, values in cents.
struct GpWhammyPoint {
    uint16_t position;
    int16_t value;
};
struct GpWhammy {
    uint8_t count;
    GpWhammyPoint points[8];
};

// The modulation curve of a whammy bar; all zero when every value is 0.
ModCurve whammyFromPoints(ModCurve* out, const GpWhammy& curve);

// Latin-1 to UTF-8 in place within `size` bytes, NUL-terminated.
void latin1ToUtf8(char* text, uint32_t size);

// The next syllable of a lyrics text from *position; false at the end.
bool nextLyricSyllable(const char* text, uint32_t* position, char* out, uint32_t size, uint8_t* hyphen);

}  // namespace kv
