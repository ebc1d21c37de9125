#include "core/model/TempoMap.h"

#include <algorithm>
#include <cmath>

#include "core/base/Check.h"

namespace kv {

namespace {

// Seconds of one tick at 1 bpm: 60 / 960.
constexpr double kTickSecondsAtOneBpm = 60.0 / double(kTicksPerQuarter);
constexpr double kTicksPerSecondAtOneBpm = double(kTicksPerQuarter) / 60.0;
constexpr double kDefaultBpm = 120.0;

// Bounds of the tempo used in time arithmetic. Within them every segment's
// seconds, their sums over any number of points and the ramp logarithms and
// exponentials stay finite for any tick a map can hold.
constexpr double kMinTimingBpm = 1e-6;
constexpr double kMaxTimingBpm = 1e9;

double timingBpm(double bpm) {
    if (!(bpm >= kMinTimingBpm)) return kMinTimingBpm;  // also catches NaN
    return bpm > kMaxTimingBpm ? kMaxTimingBpm : bpm;
}

// The time arithmetic of the segment that starts at one point: its tempo and,
// for a ramp, how fast the tempo moves (bpm per tick) and over how many ticks.
struct Segment {
    double bpm;
    double slope;   // 0 for a constant tempo
    double length;  // ticks of the ramp; unused when slope is 0
    double endBpm;
};

// Seconds of x ticks into a segment, 0 <= x <= length for a ramp.
double segmentSeconds(const Segment& s, double x) {
    if (s.slope == 0.0) return x * kTickSecondsAtOneBpm / s.bpm;
    // Integral of 60 / (960 (a + slope t)) dt from 0 to x, in the form that
    // stays exact when the two tempos are close.
    double u = s.slope * x / s.bpm;
    if (u < -1.0 + 0x1p-52) u = -1.0 + 0x1p-52;
    return kTickSecondsAtOneBpm / s.slope * std::log1p(u);
}

// Ticks of `seconds` into a segment (the inverse of segmentSeconds).
double segmentTicks(const Segment& s, double seconds) {
    if (s.slope == 0.0) return seconds * s.bpm * kTicksPerSecondAtOneBpm;
    double x = s.bpm / s.slope * std::expm1(kTicksPerSecondAtOneBpm * s.slope * seconds);
    if (x < 0.0) return 0.0;
    return x > s.length ? s.length : x;
}

Segment segmentOf(const TempoMap& map, uint32_t index) {
    const TempoPoint& p = map.points[index];
    Segment s{timingBpm(p.bpm), 0.0, 0.0, 0.0};
    s.endBpm = s.bpm;
    double next = 0.0;
    int64_t distance = 0;
    if (map.rampOf(index, &next, &distance)) {
        double end = timingBpm(next);
        if (end != s.bpm) {
            s.length = double(distance);
            s.slope = (end - s.bpm) / s.length;
            s.endBpm = end;
        }
    }
    return s;
}

// Last point whose key (tick or seconds) is at or below v; 0 when none is.
// Branch-free halving: the conversions run per note and per audio block.
template <class Key>
uint32_t lastAtOrBelow(const TempoMap& map, double v, Key key) {
    const TempoPoint* base = map.points.data;
    uint32_t n = map.points.count;
    if (n == 0) return 0;
    while (n > 1) {
        uint32_t half = n / 2;
        base = key(base[half]) <= v ? base + half : base;
        n -= half;
    }
    return uint32_t(base - map.points.data);
}

uint32_t indexAtTick(const TempoMap& map, double tick) {
    return lastAtOrBelow(map, tick, [](const TempoPoint& p) { return double(p.tick); });
}

uint32_t indexAtSeconds(const TempoMap& map, double seconds) {
    return lastAtOrBelow(map, seconds, [](const TempoPoint& p) { return p.seconds; });
}

// Refreshes the times of the points from `first` on; earlier ones keep theirs.
void recomputeFrom(TempoMap& map, uint32_t first) {
    uint32_t n = map.points.count;
    if (n == 0) return;
    if (first == 0) {
        map.points[0].seconds = map.startSeconds;
        first = 1;
    }
    for (uint32_t i = first; i < n; ++i) {
        const TempoPoint& before = map.points.data[i - 1];
        double ticks = double(map.points.data[i].tick - before.tick);
        map.points.data[i].seconds = before.seconds + map.rampSeconds(i - 1, ticks);
    }
}

}  // namespace

void TempoMap::init(Allocator* allocator, double bpm) {
    points.init(allocator);
    startSeconds = 0.0;
    set(0, bpm, false);
}

void TempoMap::free() { points.free(); }

void TempoMap::set(int64_t tick, double bpm, bool ramp) {
    KV_CHECK(tick >= 0 && bpm > 0.0);
    // First point at or after the tick.
    uint32_t lo = uint32_t(std::lower_bound(points.begin(), points.end(), tick,
                                            [](const TempoPoint& p, int64_t t) { return p.tick < t; }) -
                           points.begin());
    if (lo < points.count && points.data[lo].tick == tick) {
        points.data[lo].bpm = bpm;
        points.data[lo].ramp = ramp ? 1 : 0;
    } else {
        TempoPoint p{};
        p.tick = tick;
        p.bpm = bpm;
        p.ramp = ramp ? 1 : 0;
        points.insert(lo, p);
    }
    // Points before the one before the change keep their times.
    recomputeFrom(*this, lo > 0 ? lo - 1 : 0);
}

bool TempoMap::remove(int64_t tick) {
    if (tick == 0 || points.count <= 1) return false;
    for (uint32_t i = 1; i < points.count; ++i) {
        if (points.data[i].tick == tick) {
            points.remove(i);
            recomputeFrom(*this, i - 1);
            return true;
        }
    }
    return false;
}

void TempoMap::setStartSeconds(double seconds) {
    startSeconds = std::isfinite(seconds) ? seconds : 0.0;
    recompute();
}

void TempoMap::copy(const TempoMap& source) {
    if (&source == this) return;
    points.clear();
    points.pushMany(source.points.data, source.points.count);
    startSeconds = source.startSeconds;
    recompute();
}

void TempoMap::recompute() { recomputeFrom(*this, 0); }

bool TempoMap::rampOf(uint32_t index, double* nextBpm, int64_t* distance) const {
    if (points.count < 2 || index >= points.count - 1) return false;
    const TempoPoint& p = points[index];
    const TempoPoint& next = points[index + 1];
    int64_t length = next.tick - p.tick;
    if (!p.ramp || next.bpm == p.bpm || length <= 0) return false;
    if (nextBpm) *nextBpm = next.bpm;
    if (distance) *distance = length;
    return true;
}

double TempoMap::rampSeconds(uint32_t index, double ticks) const {
    Segment s = segmentOf(*this, index);
    if (s.slope == 0.0 || ticks <= 0.0) return ticks * kTickSecondsAtOneBpm / s.bpm;
    if (ticks <= s.length) return segmentSeconds(s, ticks);
    // Past the ramp's end the end tempo holds.
    return segmentSeconds(s, s.length) + (ticks - s.length) * kTickSecondsAtOneBpm / s.endBpm;
}

double TempoMap::secondsAt(double tick) const {
    if (points.count == 0) return startSeconds + tick * kTickSecondsAtOneBpm / kDefaultBpm;
    uint32_t i = indexAtTick(*this, tick);
    const TempoPoint& p = points.data[i];
    double offset = tick - double(p.tick);
    if (offset < 0.0) return p.seconds + offset * kTickSecondsAtOneBpm / timingBpm(p.bpm);
    return p.seconds + rampSeconds(i, offset);
}

double TempoMap::tickAt(double seconds) const {
    if (points.count == 0) return (seconds - startSeconds) * kDefaultBpm * kTicksPerSecondAtOneBpm;
    uint32_t i = indexAtSeconds(*this, seconds);
    const TempoPoint& p = points.data[i];
    double offset = seconds - p.seconds;
    if (offset < 0.0) return double(p.tick) + offset * timingBpm(p.bpm) * kTicksPerSecondAtOneBpm;
    return double(p.tick) + segmentTicks(segmentOf(*this, i), offset);
}

double TempoMap::bpmAt(double tick) const {
    if (points.count == 0) return kDefaultBpm;
    uint32_t i = indexAtTick(*this, tick);
    const TempoPoint& p = points.data[i];
    double next = 0.0;
    int64_t distance = 0;
    // Before the first point its tempo holds, as it does for the times there.
    if (tick <= double(p.tick) || !rampOf(i, &next, &distance)) return p.bpm;
    double along = (tick - double(p.tick)) / double(distance);
    double bpm = p.bpm + along * (next - p.bpm);
    // Rounding never takes the tempo outside the ramp's two tempos.
    double low = p.bpm < next ? p.bpm : next;
    double high = p.bpm < next ? next : p.bpm;
    return bpm < low ? low : (bpm > high ? high : bpm);
}

void TempoMap::stepRamps(int64_t step, TempoMap* out) const {
    KV_CHECK(out != nullptr);
    if (out == this) {
        // Stepping in place: read from a copy while the map itself is rewritten.
        TempoMap source{};
        source.points.init(points.allocator);
        source.copy(*this);
        source.stepRamps(step, out);
        source.free();
        return;
    }
    out->points.clear();
    out->startSeconds = startSeconds;
    for (uint32_t i = 0; i < points.count; ++i) {
        TempoPoint p = points.data[i];
        p.ramp = 0;
        double nextBpm = 0.0;
        int64_t distance = 0;
        if (!rampOf(i, &nextBpm, &distance)) {
            out->points.push(p);
            continue;
        }
        // A step that is not positive makes the whole ramp one step.
        int64_t stride = step > 0 ? step : distance;
        int64_t end = p.tick + distance;
        for (int64_t t = p.tick;;) {
            double middle = double(t) + double(stride) * 0.5;
            TempoPoint s{};
            s.tick = t;
            s.bpm = bpmAt(middle < double(end) ? middle : double(t));
            s.seconds = secondsAt(double(t));
            out->points.push(s);
            if (end - t <= stride) break;
            t += stride;
        }
    }
}

}  // namespace kv
