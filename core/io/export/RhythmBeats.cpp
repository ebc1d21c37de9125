// Notated beats: each bar cut at every note start and end, bracket bound and
// split tick, and each stretch written as standard note values.

#include <algorithm>

#include "core/io/export/RhythmState.h"

namespace kv {

namespace {

// Standard values, longest first, with their note value and dots.
struct Written {
    int64_t ticks;
    uint8_t value;
    uint8_t dots;
};
constexpr Written kWritten[] = {{3840, 0, 0}, {2880, 1, 1}, {1920, 1, 0}, {1440, 2, 1}, {960, 2, 0},
                                {720, 3, 1},  {480, 3, 0},  {360, 4, 1},  {240, 4, 0},  {180, 5, 1},
                                {120, 5, 0},  {90, 6, 1},   {60, 6, 0}};
constexpr int64_t kShortest = 60;

struct TripletValue {
    int64_t ticks;
    uint8_t value;
};
constexpr TripletValue kTripletValues[] = {{640, 2}, {320, 3}, {160, 4}, {80, 5}};

// A beat covering [start, end) that holds the notes sounding at its start
// unless `silent`.
struct PendingBeat {
    NotatedBeat beat;
    uint8_t silent;
};

NotatedBeat plainBeat(int64_t start, int64_t length, uint8_t value, uint8_t dots) {
    NotatedBeat b = {};
    b.start = start;
    b.length = length;
    b.value = value;
    b.dots = dots;
    return b;
}

void fillBracket(const GridBeat& g, int64_t from, int64_t to, Array<PendingBeat>* out) {
    int64_t d = divisionAt(g, from);
    const int64_t last = divisionAt(g, to);
    if (last <= d) {
        out->push(PendingBeat{plainBeat(from, to - from, 6, 0), 1});
        return;
    }
    const bool even = g.tupletCount == g.tupletNormal;
    while (d < last) {
        int64_t take = 1;
        Written w = {g.unit, 6, 0};
        for (const Written& v : kWritten) {
            if (v.ticks % g.unit != 0 || v.ticks / g.unit > last - d) continue;
            take = v.ticks / g.unit;
            w = v;
            break;
        }
        const int64_t at = divisionTick(g, d);
        NotatedBeat b = plainBeat(at, divisionTick(g, d + take) - at, w.value, w.dots);
        b.tupletCount = even ? 0 : g.tupletCount;
        b.tupletNormal = even ? 0 : g.tupletNormal;
        b.tupletStart = g.start;
        b.tupletLength = g.end - g.start;
        out->push(PendingBeat{b, 0});
        d += take;
    }
}

void fillTriplet(int64_t from, int64_t to, Array<PendingBeat>* out) {
    int64_t at = from;
    while (at < to) {
        const int64_t left = to - at;
        NotatedBeat b = plainBeat(at, left, 6, 0);
        for (const TripletValue& v : kTripletValues) {
            if (v.ticks > left) continue;
            b = plainBeat(at, v.ticks, v.value, 0);
            b.tupletCount = 3;
            b.tupletNormal = 2;
            break;
        }
        out->push(PendingBeat{b, 0});
        at += b.length;
    }
}

struct BarShape {
    int64_t start;
    int64_t unit;
    bool halfBar;
    bool clean;
};

bool readable(const BarShape& bar, int64_t at, int64_t length) {
    const int64_t offset = at - bar.start;
    const int64_t nextUnit = bar.start + (offset / bar.unit + 1) * bar.unit;
    if (offset % bar.unit != 0 && at + length > nextUnit) return false;
    const int64_t half = bar.start + 1920;
    if (bar.halfBar && at > bar.start && at < half && at + length > half) return false;
    return true;
}

void fillPlain(const BarShape& bar, int64_t from, int64_t to, Array<PendingBeat>* out) {
    int64_t at = from;
    while (at < to) {
        const int64_t left = to - at;
        if (left < kShortest) {
            out->push(PendingBeat{plainBeat(at, left, 6, 0), 0});
            return;
        }
        const Written* pick = nullptr;
        for (const Written& v : kWritten) {
            if (v.ticks > left) continue;
            if (!pick) pick = &v;  // the largest that fits, when none reads well
            if (!bar.clean || readable(bar, at, v.ticks)) {
                pick = &v;
                break;
            }
        }
        out->push(PendingBeat{plainBeat(at, pick->ticks, pick->value, pick->dots), 0});
        at += pick->ticks;
    }
}

// Events sounding at each beat start, swept in time order.
struct Sweep {
    Array<uint32_t> byStart;  // events by notated start
    Array<uint32_t> active;   // by event index
    uint32_t next;
};

void addSegments(const RhythmWork& w, const RhythmEvent* events, Sweep* sweep, const NotatedBeat& beat,
                 Array<uint64_t>* segments) {
    while (sweep->next < sweep->byStart.count && w.starts[sweep->byStart[sweep->next]] <= beat.start) {
        const uint32_t e = sweep->byStart[sweep->next++];
        uint32_t at = sweep->active.count;
        while (at > 0 && sweep->active[at - 1] > e) --at;
        sweep->active.insert(at, e);
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < sweep->active.count; ++i) {
        const uint32_t e = sweep->active[i];
        if (w.ends[e] <= beat.start) continue;
        sweep->active[kept++] = e;
        const uint64_t tied = w.starts[e] < beat.start ? kSegmentTied : 0;
        segments->push(uint64_t(uint32_t(events[e].tag)) | tied);
    }
    sweep->active.count = kept;
}

}  // namespace

void notateRhythmBeats(RhythmWork* w, const RhythmEvent* events, uint32_t eventCount, const int64_t* splitTicks,
                       uint32_t splitTickCount, RhythmResult* result) {
    Allocator* a = w->grid.allocator;
    Array<int64_t> cuts;
    cuts.init(a);
    Array<int64_t> splits;
    splits.init(a);
    for (uint32_t i = 0; i < splitTickCount; ++i) splits.push(snapTick(*w, splitTicks[i]));
    for (uint32_t i = 0; i < eventCount; ++i) {
        if (!w->inside[i]) continue;
        splits.push(w->starts[i]);
        splits.push(w->ends[i]);
    }
    std::sort(splits.begin(), splits.end());
    for (const GridBeat& g : w->grid) {
        if (!g.triplet && !g.tupletCount) continue;
        splits.push(g.start);
        splits.push(g.end);
    }
    std::sort(splits.begin(), splits.end());

    Sweep sweep = {};
    sweep.byStart.init(a);
    sweep.active.init(a);
    for (uint32_t i = 0; i < eventCount; ++i)
        if (w->inside[i]) sweep.byStart.push(i);
    std::sort(sweep.byStart.begin(), sweep.byStart.end(), [w](uint32_t x, uint32_t y) {
        return w->starts[x] != w->starts[y] ? w->starts[x] < w->starts[y] : x < y;
    });

    Array<PendingBeat> pending;
    pending.init(a);
    uint32_t split = 0;
    for (uint32_t bar = 0; bar < w->barCount; ++bar) {
        const int64_t start = w->barStarts[bar];
        const int64_t end = w->barStarts[bar + 1];
        RhythmBar row = {result->beats.count, 0};
        if (end <= start) {
            result->bars.push(row);
            continue;
        }
        cuts.clear();
        cuts.push(start);
        while (split < splits.count && splits[split] <= start) ++split;
        for (uint32_t k = split; k < splits.count && splits[k] < end; ++k)
            if (splits[k] != cuts[cuts.count - 1]) cuts.push(splits[k]);
        cuts.push(end);
        const BarShape shape = {start, rhythmBeatUnit(*w, bar), rhythmHalfBar(*w, bar), w->settings->clean != 0};
        pending.clear();
        for (uint32_t c = 0; c + 1 < cuts.count; ++c) {
            const int64_t from = cuts[c];
            const int64_t to = cuts[c + 1];
            const GridBeat& g = w->grid[gridBeatAt(*w, from)];
            if (g.tupletCount) {
                fillBracket(g, from, to, &pending);
            } else if (g.triplet && !((from - g.start) % 60 == 0 && (to - from) % 60 == 0)) {
                fillTriplet(from, to, &pending);
            } else {
                fillPlain(shape, from, to, &pending);
            }
        }
        for (const PendingBeat& p : pending) {
            NotatedBeat b = p.beat;
            b.firstSegment = result->segments.count;
            if (!p.silent) addSegments(*w, events, &sweep, b, &result->segments);
            b.segmentCount = result->segments.count - b.firstSegment;
            result->beats.push(b);
        }
        row.beatCount = result->beats.count - row.firstBeat;
        result->bars.push(row);
    }
    pending.free();
    sweep.byStart.free();
    sweep.active.free();
    splits.free();
    cuts.free();
}

}  // namespace kv
