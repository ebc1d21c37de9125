// The time grid of a voice: beats of each bar, which of them are triplets or
// other tuplets, and (clean rhythm) the grid step each beat's onsets fit.

#include <algorithm>
#include <bit>

#include "core/io/export/RhythmState.h"

namespace kv {

namespace {

constexpr int64_t kQuarter = 960;
constexpr int64_t kMergeWindow = 80;   // onsets of one strummed chord
constexpr int64_t kClusterWindow = 30;  // onsets heard as one
constexpr uint8_t kQuarterSplits[] = {5, 7, 9, 10, 11, 13};
constexpr int64_t kCleanSteps[] = {960, 480, 320, 240, 160, 120, 80, 60};

bool isTripletStep(int64_t step) { return step == 320 || step == 160 || step == 80; }

int64_t distanceToGrid(int64_t offset, int64_t step) {
    const int64_t r = offset % step;
    return r < step / 2 ? r : step - r;
}

// An onset inside a beat: its tick, and the event it comes from (UINT32_MAX
// for a split tick) with 0 for a start, 1 for an end.
struct Onset {
    uint32_t beat;
    uint32_t event;
    uint32_t kind;
    int64_t tick;
};

}  // namespace

int64_t floorMod(int64_t value, int64_t modulus) {
    const int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

int64_t roundHalfUp(int64_t num, int64_t den) {
    const int64_t twice = 2 * num + den;
    const int64_t q = twice / (2 * den);
    return (twice % (2 * den) != 0 && twice < 0) ? q - 1 : q;
}

bool onPlayedGrid(int64_t tick) {
    if (floorMod(tick, 60) == 0 || floorMod(tick, 80) == 0) return true;
    const int64_t m = floorMod(tick, kQuarter);
    for (uint8_t n : kQuarterSplits) {
        const int64_t d = roundHalfUp(m * n, kQuarter);
        if (roundHalfUp(d * kQuarter, n) == m) return true;
    }
    return false;
}

uint32_t rhythmBarAt(const RhythmWork& w, int64_t tick) {
    // Last bar whose start is at or before the tick: an empty bar shares its
    // start with the next one, which then wins.
    const int64_t* first = w.barStarts;
    const int64_t* last = w.barStarts + w.barCount;
    const int64_t* it = std::upper_bound(first, last, tick);
    if (it == first) return 0;
    return uint32_t(it - first - 1);
}

uint32_t gridBeatAt(const RhythmWork& w, int64_t tick) {
    KV_CHECK(w.grid.count > 0);
    if (tick >= w.songEnd) return w.grid.count - 1;
    if (tick <= w.songStart) return 0;
    uint32_t bar = rhythmBarAt(w, tick);
    uint32_t lo = w.barFirstGrid[bar];
    uint32_t hi = w.barFirstGrid[bar + 1];
    if (lo == hi) return lo < w.grid.count ? lo : w.grid.count - 1;
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (w.grid[mid].start <= tick) lo = mid;
        else hi = mid;
    }
    return lo;
}

int64_t divisionAt(const GridBeat& b, int64_t tick) {
    const int64_t length = b.end - b.start;
    const int64_t d = roundHalfUp((tick - b.start) * b.tupletCount, length);
    return std::clamp<int64_t>(d, 0, b.tupletCount);
}

int64_t divisionTick(const GridBeat& b, int64_t d) {
    return b.start + roundHalfUp(d * (b.end - b.start), b.tupletCount);
}

int64_t snapTick(const RhythmWork& w, int64_t tick) {
    if (tick <= w.songStart) return w.songStart;
    if (tick >= w.songEnd) return w.songEnd;
    const GridBeat& b = w.grid[gridBeatAt(w, tick)];
    if (b.tupletCount) return divisionTick(b, divisionAt(b, tick));
    const int64_t snapped = b.start + roundHalfUp(tick - b.start, b.step) * b.step;
    return std::min(snapped, b.end);
}

void rhythmMeter(const RhythmWork& w, uint32_t bar, uint32_t* numerator, uint32_t* denominator) {
    if (w.settings->meters) {
        *numerator = w.settings->meters[2 * bar];
        *denominator = w.settings->meters[2 * bar + 1];
    } else {
        *numerator = 4;
        *denominator = 4;
    }
}

int64_t rhythmBeatUnit(const RhythmWork& w, uint32_t bar) {
    if (!w.settings->meters) return kQuarter;
    uint32_t num = 0, den = 0;
    rhythmMeter(w, bar, &num, &den);
    const bool dotted = num >= 6 && num % 3 == 0;
    if (den == 2) return 1920;
    if (den == 16) return dotted ? 720 : 240;
    if (den == 8) return dotted ? 1440 : 480;
    return kQuarter;
}

bool rhythmHalfBar(const RhythmWork& w, uint32_t bar) {
    if (!w.settings->meters) return w.barStarts[bar + 1] - w.barStarts[bar] == 3840;
    return w.settings->meters[2 * bar] == 4 && w.settings->meters[2 * bar + 1] == 4;
}

namespace {

// Step 1: the starts of off-grid notes close together become their mean, so
// that a strummed or sloppy chord is one onset.
void mergeOffGridStarts(RhythmWork* w, const RhythmEvent* events, uint32_t eventCount, Array<uint32_t>* order) {
    order->clear();
    for (uint32_t i = 0; i < eventCount; ++i) {
        if (!w->inside[i]) continue;
        if (onPlayedGrid(events[i].start) && onPlayedGrid(events[i].end)) continue;
        w->offGrid[i] = 1;
        order->push(i);
    }
    std::sort(order->begin(), order->end(), [&](uint32_t a, uint32_t b) {
        return events[a].start != events[b].start ? events[a].start < events[b].start : a < b;
    });
    uint32_t g = 0;
    while (g < order->count) {
        const int64_t first = events[(*order)[g]].start;
        uint32_t h = g;
        int64_t sum = 0;
        while (h < order->count && events[(*order)[h]].start - first <= kMergeWindow) {
            sum += events[(*order)[h]].start;
            ++h;
        }
        const int64_t mean = sum / int64_t(h - g);
        for (uint32_t k = g; k < h; ++k) w->starts[(*order)[k]] = mean;
        g = h;
    }
}

// Step 2: beats of up to a quarter, a written tuplet being one beat of its own.
void buildBeats(RhythmWork* w) {
    const RhythmSettings& s = *w->settings;
    uint32_t span = 0;
    for (uint32_t bar = 0; bar < w->barCount; ++bar) {
        w->barFirstGrid.push(w->grid.count);
        const int64_t barStart = w->barStarts[bar];
        const int64_t barEnd = w->barStarts[bar + 1];
        uint32_t num = 0, den = 0;
        rhythmMeter(*w, bar, &num, &den);
        const uint8_t compound = s.meters && den == 8 && num > 3 && num % 3 == 0;
        int64_t pos = barStart;
        while (pos < barEnd) {
            // Spans behind us, or inside this bar but running past its end, are passed over.
            while (span < s.tupletCount) {
                const TupletSpan& t = s.tuplets[span];
                const bool behind = t.start < pos;
                const bool overruns = t.start < barEnd && t.start + t.length > barEnd;
                const bool unusable = t.length <= 0 || t.count == 0 || t.value > 6;
                if (!behind && !overruns && !unusable) break;
                ++span;
            }
            GridBeat b = {};
            b.start = pos;
            b.step = 60;
            b.compound = compound;
            if (span < s.tupletCount && s.tuplets[span].start == pos) {
                const TupletSpan& t = s.tuplets[span++];
                b.end = pos + t.length;
                b.spanTuplet = 1;
                b.tupletCount = t.count;
                b.tupletNormal = t.normal;
                b.unit = 3840 >> t.value;
            } else {
                b.end = std::min(pos + kQuarter, barEnd);
                if (span < s.tupletCount && s.tuplets[span].start > pos && s.tuplets[span].start < b.end)
                    b.end = s.tuplets[span].start;
            }
            w->grid.push(b);
            pos = b.end;
        }
    }
    w->barFirstGrid.push(w->grid.count);
}

// Onsets strictly inside their beats, for steps 3 to 5.
void collectOnsets(const RhythmWork& w, const RhythmEvent* events, uint32_t eventCount, const int64_t* splitTicks,
                   uint32_t splitTickCount, Array<Onset>* out) {
    auto add = [&](uint32_t event, uint32_t kind, int64_t tick) {
        if (tick <= w.songStart || tick >= w.songEnd) return;
        const uint32_t beat = gridBeatAt(w, tick);
        if (tick == w.grid[beat].start) return;
        out->push(Onset{beat, event, kind, tick});
    };
    for (uint32_t i = 0; i < eventCount; ++i) {
        if (!w.inside[i]) continue;
        add(i, 0, w.starts[i]);
        add(i, 1, events[i].end);
    }
    for (uint32_t i = 0; i < splitTickCount; ++i) add(UINT32_MAX, 2, splitTicks[i]);
}

// Step 3: a whole-quarter beat whose onsets sit closer to thirds than to
// sixteenths is a triplet beat.
void chooseTriplets(RhythmWork* w, const Array<Onset>& onsets) {
    for (const Onset& o : onsets) {
        if (o.kind == 2) continue;
        GridBeat& b = w->grid[o.beat];
        b.error60 += distanceToGrid(o.tick - b.start, 60);
        b.error80 += distanceToGrid(o.tick - b.start, 80);
    }
    for (GridBeat& b : w->grid) {
        if (b.spanTuplet || b.end - b.start != kQuarter) continue;
        if (b.error80 < b.error60) {
            b.triplet = 1;
            b.step = 80;
        }
    }
}

struct Cluster {
    int64_t at;
};

// Whether every cluster lies near its own grid point, in increasing order.
bool clustersFit(const GridBeat& b, const Cluster* clusters, uint32_t n, int64_t step, int64_t quantum) {
    int64_t previous = -1;
    const int64_t factor = isTripletStep(step) ? 6 : step < kQuarter ? 3 : 4;
    for (uint32_t i = 0; i < n; ++i) {
        const int64_t offset = clusters[i].at - b.start;
        const int64_t g = roundHalfUp(offset, step);
        const int64_t distance = offset > g * step ? offset - g * step : g * step - offset;
        if (g <= previous) return false;
        previous = g;
        if (b.offGridStart) {
            if (distance * factor >= step) return false;
        } else if (distance > quantum || 4 * distance >= step) {
            return false;
        }
    }
    return true;
}

int64_t clusterDistance(const GridBeat& b, const Cluster* clusters, uint32_t n, int64_t step) {
    int64_t total = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int64_t offset = clusters[i].at - b.start;
        const int64_t g = roundHalfUp(offset, step);
        total += offset > g * step ? offset - g * step : g * step - offset;
    }
    return total;
}

bool stepAllowed(const GridBeat& b, int64_t step, int64_t finest) {
    const int64_t length = b.end - b.start;
    if (isTripletStep(step)) {
        if (length != kQuarter) return false;
        return !b.offGridStart || (!b.compound && (step >= finest || step * 3 / 2 >= finest));
    }
    if (length % step != 0) return false;
    return !b.offGridStart || step >= finest;
}

// Step 4 (clean): each beat takes the coarsest grid its onsets fit.
void chooseCleanSteps(RhythmWork* w, uint32_t eventCount, Array<Onset>* onsets, Array<Cluster>* clusters) {
    const RhythmSettings& s = *w->settings;
    const int64_t finest = 3840 >> ((s.finest >= 3 && s.finest <= 6) ? s.finest : 4);
    const int64_t quantum = s.quantum < 1 ? 96 : s.quantum;
    for (uint32_t i = 0; i < eventCount; ++i) {
        if (w->inside[i] && w->offGrid[i]) w->grid[gridBeatAt(*w, w->starts[i])].offGridStart = 1;
    }
    std::sort(onsets->begin(), onsets->end(), [](const Onset& a, const Onset& b) {
        return a.beat != b.beat ? a.beat < b.beat : a.tick < b.tick;
    });
    uint32_t next = 0;
    for (uint32_t beat = 0; beat < w->grid.count; ++beat) {
        GridBeat& b = w->grid[beat];
        clusters->clear();
        int64_t first = 0, sum = 0, n = 0;
        for (; next < onsets->count && (*onsets)[next].beat == beat; ++next) {
            const Onset& o = (*onsets)[next];
            if (o.kind == 1) continue;
            if (n && o.tick - first <= kClusterWindow) {
                sum += o.tick;
                ++n;
                continue;
            }
            if (n) clusters->push(Cluster{sum / n});
            first = o.tick;
            sum = o.tick;
            n = 1;
        }
        if (n) clusters->push(Cluster{sum / n});
        if (b.spanTuplet) continue;
        int64_t chosen = 0, best = 0, bestError = 0;
        for (int64_t step : kCleanSteps) {
            if (!stepAllowed(b, step, finest)) continue;
            if (clusters->count == 0 || clustersFit(b, clusters->data, clusters->count, step, quantum)) {
                chosen = step;
                break;
            }
            // Least error, counted in quarters: distance x 960 / step, compared exactly.
            const int64_t error = clusterDistance(b, clusters->data, clusters->count, step);
            if (!best || error * best < bestError * step) {
                best = step;
                bestError = error;
            }
        }
        if (!chosen) chosen = best;
        if (!chosen) continue;
        b.step = chosen;
        b.triplet = isTripletStep(chosen);
    }
}

bool onTupletDivision(int64_t offset, int64_t n, int64_t* division) {
    const int64_t d = std::clamp<int64_t>(roundHalfUp(offset * n, kQuarter), 0, n);
    const int64_t tick = roundHalfUp(d * kQuarter, n);
    const int64_t tolerance = kQuarter % n == 0 ? 0 : 2;
    *division = d;
    return offset >= tick - tolerance && offset <= tick + tolerance;
}

// Step 5: quarters whose onsets divide them into 5, 7, 9, 10, 11 or 13.
void findTuplets(RhythmWork* w, const RhythmEvent* events, uint32_t eventCount, Array<Onset>* onsets) {
    std::sort(onsets->begin(), onsets->end(), [](const Onset& a, const Onset& b) {
        if (a.beat != b.beat) return a.beat < b.beat;
        if (a.event != b.event) return a.event < b.event;
        return a.kind < b.kind;
    });
    uint32_t next = 0;
    for (uint32_t beat = 0; beat < w->grid.count; ++beat) {
        const uint32_t from = next;
        while (next < onsets->count && (*onsets)[next].beat == beat) ++next;
        GridBeat& b = w->grid[beat];
        if (b.spanTuplet || b.compound || b.end - b.start != kQuarter) continue;
        uint32_t firstOff = UINT32_MAX;
        for (uint32_t i = from; i < next; ++i) {
            const Onset& o = (*onsets)[i];
            if (o.kind == 2) continue;
            const int64_t offset = o.tick - b.start;
            if (offset % 60 == 0) continue;
            if (offset % 80 != 0) firstOff = i;
            break;
        }
        if (firstOff == UINT32_MAX) continue;
        for (uint8_t n : kQuarterSplits) {
            bool fits = true;
            uint32_t used = 0;
            for (uint32_t i = firstOff; i < next && fits; ++i) {
                const Onset& o = (*onsets)[i];
                if (o.kind == 2) continue;
                int64_t d = 0;
                fits = onTupletDivision(o.tick - b.start, n, &d);
                const int64_t tick = roundHalfUp(d * kQuarter, n);
                if (tick % 60 != 0 && tick % 80 != 0) used |= 1u << d;
            }
            if (!fits || std::popcount(used) <= 2) continue;
            b.tupletCount = n;
            b.tupletNormal = n <= 7 ? 4 : 8;
            b.unit = n <= 7 ? 240 : 120;
            b.triplet = 0;
            break;
        }
    }
    if (!w->settings->clean) return;
    // An off-grid note in a bracketed beat that ends somewhere written is no
    // longer off the grid.
    for (uint32_t i = 0; i < eventCount; ++i) {
        if (!w->inside[i] || !w->offGrid[i]) continue;
        if (!w->grid[gridBeatAt(*w, w->starts[i])].tupletCount) continue;
        const int64_t end = events[i].end;
        bool written = end <= w->songStart || end >= w->songEnd || onPlayedGrid(end);
        if (!written) {
            const GridBeat& e = w->grid[gridBeatAt(*w, end)];
            written = e.tupletCount || e.start == end;
        }
        if (written) w->offGrid[i] = 0;
    }
}

}  // namespace

void buildRhythmGrid(RhythmWork* w, const RhythmEvent* events, uint32_t eventCount, const int64_t* splitTicks,
                     uint32_t splitTickCount) {
    Allocator* a = w->grid.allocator;
    Array<uint32_t> order;
    order.init(a);
    if (w->settings->clean) mergeOffGridStarts(w, events, eventCount, &order);
    order.free();
    buildBeats(w);
    if (w->grid.count == 0) return;
    Array<Onset> onsets;
    onsets.init(a);
    collectOnsets(*w, events, eventCount, splitTicks, splitTickCount, &onsets);
    chooseTriplets(w, onsets);
    if (w->settings->clean) {
        Array<Cluster> clusters;
        clusters.init(a);
        chooseCleanSteps(w, eventCount, &onsets, &clusters);
        clusters.free();
    }
    findTuplets(w, events, eventCount, &onsets);
    onsets.free();
}

}  // namespace kv
