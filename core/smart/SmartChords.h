#pragma once

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

struct Document;

// One chord of the song, from its start until the next span starts.
struct ChordSpan {
    int64_t start;
    char symbol[24];   // at most 23 bytes, NUL-terminated
    uint8_t hasShape;  // the chord carries a diagram
    uint8_t baseFret;  // the diagram's first fret (at least 1)
    uint8_t reserved[2];
    int32_t track;    // index of the track it came from, or -1
    int8_t frets[6];  // the diagram, highest string first; negative: not played
    uint8_t reserved2[2];
};
static_assert(sizeof(ChordSpan) == 48);

// The song's chords in ascending order of start, no two at one tick.
using SmartChordArray = Array<ChordSpan>;

// One note a Smart part plays.
struct SmartNote {
    int64_t tick;
    int64_t length;    // at least 1
    uint8_t string;    // fretted: string (0 the highest); drums: lane; keys: 0
    int8_t fret;       // fretted: fret; drums: the piece's technique; keys: 0
    uint8_t pitch;
    uint8_t velocity;  // 1..127
    uint32_t flags;    // note flag bits (slide, palm mute, dead, picked down/up, hammer-on)
    uint8_t curve;     // 0; 1 swell, 2 crescendo (a level curve on the written note)
    uint8_t reserved[3];
    float timing;
};
static_assert(sizeof(SmartNote) == 32);

// Note flag bits the band sets.
constexpr uint32_t kSmartHammerOn = 0x1;
constexpr uint32_t kSmartSlide = 0x10;
constexpr uint32_t kSmartPalmMute = 0x20;
constexpr uint32_t kSmartDeadNote = 0x80;
constexpr uint32_t kSmartPickedDown = 0x4000;
constexpr uint32_t kSmartPickedUp = 0x8000;

// The pitch class 0..11 of any pitch or interval, negative ones too.
inline int32_t pitchClassOf(int32_t p) { return ((p % 12) + 12) % 12; }

// Makes room for at least n spans.
void reserveChordSpans(SmartChordArray* spans, uint32_t n);
// Adds a span in start order; a span at a start already present is dropped
// (the first one for a tick stays).
void addChordSpan(SmartChordArray* spans, const ChordSpan& span);

// The song's chords: the chords track's symbols when it has any, else the
// chord symbols of every track. Whatever the array held is replaced.
void chordsFromAllTracks(const Document& doc, SmartChordArray* out);
// The same list, kept by the Document until its revision changes.
void songChordSpans(Document* doc, SmartChordArray* out);

// The last span starting at or before the tick; null before the first.
const ChordSpan* chordSpanAt(const SmartChordArray& spans, int64_t tick);

// Close voicing of up to four notes near the centre pitch, which moves to
// the new voicing's mean. Answers the count (0 when the chord has fewer than
// two pitches; the centre then stays).
uint32_t voiceSpanClose(const ChordSpan& span, int32_t* centre, int32_t* pitches);
uint32_t voiceChordClose(const char* symbol, int32_t* centre, int32_t* pitches);

// The pitch classes (bit 0 = C) of the major scale in force at the tick: the
// key signature's, else the one that fits the chords best, else C major.
uint32_t scaleMaskAt(const Document& doc, const SmartChordArray& spans, int64_t tick);
// The two halves of it, for callers that ask bar after bar: the scale that
// fits the chords best (C major without chords), and the key's scale at the
// tick else that mask.
uint32_t chordsScaleMask(const SmartChordArray& spans);
uint32_t scaleMaskWith(const Document& doc, uint32_t chordsMask, int64_t tick);

}  // namespace kv
