#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/io/export/RhythmNotation.h"

namespace kv {

// Working state of one notateRhythm call; every array comes from the
// result's allocator and is freed before the call returns.

// A beat of the time grid: up to a quarter, or one written tuplet bracket.
struct GridBeat {
    int64_t start;
    int64_t end;
    int64_t step;  // grid step: 60, 80 in a triplet beat, or the clean grid's choice
    int64_t unit;  // ticks of the tuplet's note value
    int64_t error60;
    int64_t error80;
    uint8_t triplet;
    uint8_t compound;
    uint8_t tupletCount;  // a bracketed beat (written or detected) when not 0
    uint8_t tupletNormal;
    uint8_t spanTuplet;
    uint8_t offGridStart;  // clean: an off-grid event starts here
};

struct RhythmWork {
    const int64_t* barStarts;
    uint32_t barCount;
    const RhythmSettings* settings;
    int64_t songStart;
    int64_t songEnd;
    Array<GridBeat> grid;
    Array<uint32_t> barFirstGrid;  // barCount + 1 entries
    Array<int64_t> starts;         // per event, working start (clean merge), then notated
    Array<int64_t> ends;           // per event, notated end
    Array<uint8_t> offGrid;        // clean: per event
    Array<uint8_t> inside;         // per event: starts within the bars
    Array<uint8_t> staccato;       // per event
};

// floor((2 num + den) / (2 den)) for den > 0: the nearest integer, halves up.
int64_t roundHalfUp(int64_t num, int64_t den);
int64_t floorMod(int64_t value, int64_t modulus);

// On a multiple of 60 or 80, or on the nearest division of its quarter into
// 5, 7, 9, 10, 11 or 13 parts.
bool onPlayedGrid(int64_t tick);

// Bar holding the tick (ticks past the end: the last bar).
uint32_t rhythmBarAt(const RhythmWork& w, int64_t tick);
// Grid beat holding the tick; ticks outside the bars go to the first or last beat.
uint32_t gridBeatAt(const RhythmWork& w, int64_t tick);
// The tick moved onto its beat's grid (or divisions), within the bars.
int64_t snapTick(const RhythmWork& w, int64_t tick);
// Tick of division d of a bracketed beat.
int64_t divisionTick(const GridBeat& b, int64_t d);
// Nearest division of a bracketed beat, halves up, 0..count.
int64_t divisionAt(const GridBeat& b, int64_t tick);

// Meter of a bar (4/4 without meters) and the bar's beat unit in ticks.
void rhythmMeter(const RhythmWork& w, uint32_t bar, uint32_t* numerator, uint32_t* denominator);
int64_t rhythmBeatUnit(const RhythmWork& w, uint32_t bar);
// 4/4, or a bar of 3840 ticks when the song gives no meters.
bool rhythmHalfBar(const RhythmWork& w, uint32_t bar);

// Steps of the notation, in order.
void buildRhythmGrid(RhythmWork* w, const RhythmEvent* events, uint32_t eventCount, const int64_t* splitTicks,
                     uint32_t splitTickCount);
void notateEventTimes(RhythmWork* w, const RhythmEvent* events, uint32_t eventCount);
void notateRhythmBeats(RhythmWork* w, const RhythmEvent* events, uint32_t eventCount, const int64_t* splitTicks,
                       uint32_t splitTickCount, RhythmResult* result);

}  // namespace kv
