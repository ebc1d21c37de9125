// The entry of the rhythm notation: the working state, the steps in order,
// and each note's notated times.

#include "core/io/export/RhythmNotation.h"

#include "core/io/export/RhythmState.h"

namespace kv {

void initRhythmResult(RhythmResult* result, Allocator* allocator) {
    result->bars.init(allocator);
    result->beats.init(allocator);
    result->segments.init(allocator);
    result->eventTimes.init(allocator);
    result->adjusted = 0;
}

void freeRhythmResult(RhythmResult* result) {
    result->bars.free();
    result->beats.free();
    result->segments.free();
    result->eventTimes.free();
    result->adjusted = 0;
}

namespace {

void initWork(RhythmWork* w, Allocator* a, uint32_t eventCount) {
    w->grid.init(a);
    w->barFirstGrid.init(a);
    w->starts.init(a);
    w->ends.init(a);
    w->offGrid.init(a);
    w->inside.init(a);
    w->staccato.init(a);
    w->starts.pushZeroed(eventCount);
    w->ends.pushZeroed(eventCount);
    w->offGrid.pushZeroed(eventCount);
    w->inside.pushZeroed(eventCount);
    w->staccato.pushZeroed(eventCount);
}

void freeWork(RhythmWork* w) {
    w->grid.free();
    w->barFirstGrid.free();
    w->starts.free();
    w->ends.free();
    w->offGrid.free();
    w->inside.free();
    w->staccato.free();
}

int32_t narrowShift(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

}  // namespace

RhythmSettings tabRhythmSettings(bool clean, const uint8_t* meters, const TupletSpan* tuplets, uint32_t tupletCount) {
    RhythmSettings settings{};
    settings.clean = clean ? 1 : 0;
    settings.finest = 6;
    settings.legato = 1;
    settings.roundEnds = 0;
    settings.quantum = 0;
    settings.meters = meters;
    settings.tuplets = tuplets;
    settings.tupletCount = tupletCount;
    return settings;
}

void notateRhythm(const RhythmEvent* events, uint32_t eventCount, const int64_t* barStarts, uint32_t barCount,
                  const int64_t* splitTicks, uint32_t splitTickCount, const RhythmSettings& settings,
                  RhythmResult* result) {
    result->bars.clear();
    result->beats.clear();
    result->segments.clear();
    result->eventTimes.clear();
    result->adjusted = 0;
    result->eventTimes.pushZeroed(eventCount);
    if (barCount == 0) return;

    RhythmWork w = {};
    w.barStarts = barStarts;
    w.barCount = barCount;
    w.settings = &settings;
    w.songStart = barStarts[0];
    w.songEnd = barStarts[barCount];
    initWork(&w, result->beats.allocator, eventCount);
    for (uint32_t i = 0; i < eventCount; ++i) {
        w.starts[i] = events[i].start;
        w.inside[i] = events[i].start >= w.songStart && events[i].start < w.songEnd;
    }
    buildRhythmGrid(&w, events, eventCount, splitTicks, splitTickCount);
    if (w.grid.count == 0) {
        for (uint32_t bar = 0; bar < barCount; ++bar) result->bars.push(RhythmBar{0, 0});
        freeWork(&w);
        return;
    }
    notateEventTimes(&w, events, eventCount);
    notateRhythmBeats(&w, events, eventCount, splitTicks, splitTickCount, result);
    for (uint32_t i = 0; i < eventCount; ++i) {
        if (!w.inside[i]) continue;
        EventTiming& t = result->eventTimes[i];
        t.start = w.starts[i];
        t.end = w.ends[i];
        t.startShift = narrowShift(events[i].start - t.start);
        t.lengthShift = narrowShift((events[i].end - events[i].start) - (t.end - t.start));
        t.valid = 1;
        t.staccato = w.staccato[i];
        if (t.start != events[i].start || t.end != events[i].end) ++result->adjusted;
    }
    freeWork(&w);
}

}  // namespace kv
