#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

struct Document;

// Printed rhythm of one voice: notes given as song ticks (960 to a quarter)
// become, bar by bar, notated beats of standard note values with dots, ties
// and tuplet ratios. Used by the Guitar Pro writers and the score engraver.

// One note of the voice; the low 32 bits of tag come back in the segments.
struct RhythmEvent {
    int64_t start;
    int64_t end;
    uint64_t tag;
};

// A bracket written in the song: `count` notes of value k (`value`, a 1/2^k
// note) in the time of `normal`.
struct TupletSpan {
    int64_t start;
    int64_t length;
    uint8_t count;
    uint8_t normal;
    uint8_t value;
};

struct RhythmSettings {
    uint8_t clean;      // 1: clean the rhythm for reading (played-in music)
    uint8_t finest;     // 3..6: smallest note value of the clean grid (1/2^k); else 4
    uint8_t legato;     // 1 none, 2 across gaps up to a bar, else up to a beat unit
    uint8_t roundEnds;  // clean: off-grid notes end at least at the next beat-unit boundary
    int64_t quantum;    // gap tolerance in ticks; below 1 means 96
    const uint8_t* meters;  // per bar {numerator, denominator}, or null
    const TupletSpan* tuplets;  // sorted by start, without overlaps
    uint32_t tupletCount;
};

struct RhythmBar {
    uint32_t firstBeat;
    uint32_t beatCount;
};

// What the tab writers notate with: a grid down to the sixty-fourth, gaps
// kept as rests, ends not rounded up.
RhythmSettings tabRhythmSettings(bool clean, const uint8_t* meters, const TupletSpan* tuplets, uint32_t tupletCount);

// Note values: 0 whole, 1 half, 2 quarter ... 6 sixty-fourth.
struct NotatedBeat {
    int64_t start;
    int64_t length;
    uint8_t value;
    uint8_t dots;          // 0 or 1
    uint8_t tupletCount;   // 0 and 0 outside tuplets
    uint8_t tupletNormal;
    uint32_t firstSegment;
    uint32_t segmentCount;  // 0: a rest
    int64_t tupletStart;    // bracket of a written or detected tuplet, else 0
    int64_t tupletLength;
};

// Segment: low 32 bits a note's tag, bit 32 when it is tied from the previous beat.
constexpr uint64_t kSegmentTied = 1ull << 32;
inline uint32_t segmentTag(uint64_t segment) { return uint32_t(segment); }
inline bool segmentTied(uint64_t segment) { return (segment & kSegmentTied) != 0; }

struct EventTiming {
    int64_t start;        // as notated
    int64_t end;
    int32_t startShift;   // input start - notated start
    int32_t lengthShift;  // input length - notated length
    uint8_t valid;        // the event lies in the bars
    uint8_t staccato;     // clean rhythm lengthened a short note
};

struct RhythmResult {
    Array<RhythmBar> bars;
    Array<NotatedBeat> beats;
    Array<uint64_t> segments;
    Array<EventTiming> eventTimes;  // one per input event, in input order
    int32_t adjusted;               // events notated at other times than given
};

void initRhythmResult(RhythmResult* result, Allocator* allocator);
void freeRhythmResult(RhythmResult* result);

// barStarts holds barCount + 1 ticks (each bar's start, then the end of the
// last). splitTicks (may be null) are ticks where a new beat must begin.
// Events need not be sorted. Empties the result, then fills it.
void notateRhythm(const RhythmEvent* events, uint32_t eventCount, const int64_t* barStarts, uint32_t barCount,
                  const int64_t* splitTicks, uint32_t splitTickCount, const RhythmSettings& settings,
                  RhythmResult* result);

// The voice's tuplet rows as spans in song ticks, appended, then sorted.
// Adds nothing, not even the sorting, when the song has no tuplet rows.
void collectTupletSpans(const Document& doc, uint32_t voiceId, Array<TupletSpan>* spans);
// By start; a span starting before the end of the previous kept one is dropped.
void sortTupletSpans(Array<TupletSpan>* spans);

}  // namespace kv
