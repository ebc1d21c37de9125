#pragma once

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

// iReal Pro chord charts shared as links ("irealb://" scrambled,
// "irealbook://" plain): read into plain records; the session turns them into
// a song. Nothing here touches a Document.

// The header of one song of a link.
struct IrealSong {
    char title[64];
    char composer[64];
    char style[32];
    char key[8];
    int32_t tempo;    // beats per minute; 0 absent or outside 0..400
    int32_t repeats;  // the chart's repeat count field; 0 absent
    uint8_t scrambled;  // 1 for an "irealb://" link
};

constexpr uint32_t kIrealChordsPerBar = 8;
constexpr uint32_t kIrealChordText = 24;

constexpr uint8_t kIrealJumpDcAlCoda = 1;
constexpr uint8_t kIrealJumpDsAlCoda = 2;
constexpr uint8_t kIrealJumpDcAlFine = 3;
constexpr uint8_t kIrealJumpDsAlFine = 4;

// One bar of a chart.
struct IrealBar {
    uint8_t numerator;
    uint8_t denominator;
    uint8_t repeatStart;
    uint8_t repeatEnd;
    uint8_t repeatCount;  // 2..16 from a comment such as "3x"; 0 the default
    uint8_t ending;       // alternate ending 1..9; 0 none
    uint8_t sectionEnd;   // double bar line
    uint8_t finalBar;
    uint8_t segno;
    uint8_t coda;
    uint8_t jump;  // kIrealJump..., 0 none
    uint8_t fine;
    uint8_t chordCount;  // 0..8
    char label[12];      // section label starting here ("A", "Verse", "Intro")
    char chords[kIrealChordsPerBar][kIrealChordText];
    uint8_t chordSlot[kIrealChordsPerBar];  // slot at which each chord begins
    uint8_t slots;                          // slots the bar is divided into
};

// The percent-decoded text behind the scheme, NUL-terminated (the NUL
// counted); false when the text holds neither scheme.
bool decodeIrealLink(const char* text, Array<char>* out, uint8_t* scrambled);

// Song `index` of a link: its header, and its chord string in plain form
// (NUL-terminated) in `chords`, which the caller frees. False when the link
// has no such song or the song has no chord field.
bool readIrealSong(const char* link, uint32_t index, IrealSong* song, Array<char>* chords);

// The plain chord string of scrambled chord data, NUL-terminated.
void unscrambleIrealChords(const char* text, uint64_t length, Array<char>* out);

// Reads a plain chord string into bars; false when no bar was made.
bool parseIrealChart(const char* chords, Array<IrealBar>* bars);

// The bars in playing order (repeats, endings and jumps unrolled); answers how
// many indices were written, at most `capacity`.
uint32_t irealPlayOrder(const Array<IrealBar>& bars, uint32_t* out, uint32_t capacity);

// The program's spelling of an iReal chord symbol ("C-7" is "Cm7"); answers
// its length, 0 when the symbol does not begin with a root A to G.
uint32_t irealChordText(const char* symbol, char* out, uint32_t capacity);

// A key text ("Eb-") as fifths -7..7 and a minor flag; false when it does not
// begin with A to G.
bool irealKeyFifths(const char* key, int32_t* fifths, uint8_t* minor);

// The Smart style that best fits a chart's style name and first numerator.
int32_t irealSmartStyle(const char* style, int32_t numerator);

// The chart builder the parser runs on; open a bar, add chords to it and
// close it into the bar list.
struct IrealBuilder {
    Array<IrealBar>* bars;
    IrealBar bar;
    uint8_t open;
    char pendingLabel[12];
    uint8_t numerator;
    uint8_t denominator;
    uint8_t ending;
    uint8_t small;
    uint8_t extra[kIrealChordsPerBar];
    uint8_t smallChord[kIrealChordsPerBar];
    char lastChord[kIrealChordText];
    uint8_t twoBarRepeat;
};

void openIrealBar(IrealBuilder* b);
void closeIrealBar(IrealBuilder* b);
void addIrealChord(IrealBuilder* b, const char* text);

}  // namespace kv
