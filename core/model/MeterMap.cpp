#include "core/model/MeterMap.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr Meter kCommonTime{0, 4, 4, 0, 0};

// Positions past this many ticks are treated as this tick, so conversions
// to whole ticks stay defined for any position a caller hands in.
constexpr double kMaxPosition = 0x1p62;

// The meter used in bar arithmetic: one with values no map would accept
// (a row written past the checks) counts as 4/4 instead of dividing by zero.
const Meter& timing(const Meter& m) { return isMeterValid(m.numerator, m.denominator) ? m : kCommonTime; }

int64_t barTicks(const Meter& m) {
    const Meter& t = timing(m);
    return int64_t(t.numerator) * (kTicksPerWhole / t.denominator);
}

int64_t beatTicks(const Meter& m) { return kTicksPerWhole / timing(m).denominator; }

// Walks the stretches of equal meter in bar order: before the first meter
// (or in an empty map) 4/4 from bar 0.
struct Stretches {
    const Array<Meter>& meters;
    uint32_t next = 0;  // index of the meter that ends the current stretch
    uint64_t bar = 0;   // first bar of the current stretch
    int64_t start = 0;  // its first tick
    Meter meter = kCommonTime;

    explicit Stretches(const Array<Meter>& m) : meters(m) {
        if (meters.count > 0 && meters.data[0].bar == 0) {
            meter = meters.data[0];
            next = 1;
        }
    }
    bool last() const { return next >= meters.count; }
    uint64_t endBar() const { return meters.data[next].bar; }
    int64_t endTick() const { return start + int64_t(endBar() - bar) * barTicks(meter); }
    void advance() {
        start = endTick();
        bar = endBar();
        meter = meters.data[next];
        ++next;
    }
};

// Bar starts for bars up to 2^32, so the bar after the last numbered one has
// a start too. A map without meters places every bar at 0.
int64_t barStartWide(const Array<Meter>& meters, uint64_t bar) {
    if (meters.count == 0) return 0;
    Stretches s(meters);
    while (!s.last() && s.endBar() <= bar) s.advance();
    return s.start + int64_t(bar - s.bar) * barTicks(s.meter);
}

Stretches resume(const Array<Meter>& meters, const MeterWalk& w) {
    Stretches s(meters);
    if (w.begun) {
        s.next = w.next;
        s.bar = w.bar;
        s.start = w.start;
        s.meter = w.meter;
    }
    return s;
}

void keep(const Stretches& s, MeterWalk* w) { *w = {s.bar, s.start, s.meter, s.next, 1}; }

// Index of the first meter whose bar is at or above `bar`.
uint32_t lowerBound(const Array<Meter>& meters, uint32_t bar) {
    const Meter* at =
        std::lower_bound(meters.begin(), meters.end(), bar, [](const Meter& m, uint32_t b) { return m.bar < b; });
    return uint32_t(at - meters.begin());
}

}  // namespace

bool isMeterValid(uint32_t numerator, uint32_t denominator) {
    if (numerator == 0 || numerator >= 100) return false;
    return denominator >= 1 && denominator <= 32 && (denominator & (denominator - 1)) == 0;
}

void MeterMap::init(Allocator* allocator) {
    meters.init(allocator);
    meters.push(kCommonTime);
}

void MeterMap::free() { meters.free(); }

bool MeterMap::set(uint32_t bar, uint32_t numerator, uint32_t denominator, bool pickup) {
    if (!isMeterValid(numerator, denominator)) return false;
    Meter m{bar, uint8_t(numerator), uint8_t(denominator), uint8_t(pickup && bar == 0 ? 1 : 0), 0};
    uint32_t at = lowerBound(meters, bar);
    if (at < meters.count && meters.data[at].bar == bar)
        meters.data[at] = m;
    else
        meters.insert(at, m);
    return true;
}

bool MeterMap::remove(uint32_t bar) {
    if (bar == 0 || meters.count <= 1) return false;
    uint32_t at = lowerBound(meters, bar);
    if (at >= meters.count || meters.data[at].bar != bar) return false;
    meters.remove(at);
    return true;
}

const Meter* MeterMap::atBar(uint32_t bar) const {
    uint32_t at = lowerBound(meters, bar);
    if (at < meters.count && meters.data[at].bar == bar) return &meters.data[at];
    return nullptr;
}

Meter MeterMap::meterAt(uint32_t bar) const {
    uint32_t after = lowerBound(meters, bar);
    if (after < meters.count && meters.data[after].bar == bar) return meters.data[after];
    if (after == 0) return kCommonTime;
    return meters.data[after - 1];
}

int64_t MeterMap::barStart(uint32_t bar) const { return barStartWide(meters, bar); }

uint32_t MeterMap::barOf(int64_t tick) const {
    if (tick < 0 || meters.count == 0) return 0;
    Stretches s(meters);
    while (!s.last() && s.endTick() <= tick) s.advance();
    uint64_t bar = s.bar + uint64_t((tick - s.start) / barTicks(s.meter));
    return bar > UINT32_MAX ? UINT32_MAX : uint32_t(bar);
}

uint32_t walkBarOf(const MeterMap& map, MeterWalk* walk, int64_t tick) {
    if (tick < 0 || map.meters.count == 0) return 0;
    Stretches s = resume(map.meters, *walk);
    while (!s.last() && s.endTick() <= tick) s.advance();
    keep(s, walk);
    uint64_t bar = s.bar + uint64_t((tick - s.start) / barTicks(s.meter));
    return bar > UINT32_MAX ? UINT32_MAX : uint32_t(bar);
}

int64_t walkBarStart(const MeterMap& map, MeterWalk* walk, uint64_t bar) {
    if (map.meters.count == 0) return 0;
    Stretches s = resume(map.meters, *walk);
    while (!s.last() && s.endBar() <= bar) s.advance();
    keep(s, walk);
    return s.start + int64_t(bar - s.bar) * barTicks(s.meter);
}

int64_t MeterMap::barLength(uint32_t bar) const { return barTicks(meterAt(bar)); }

int64_t MeterMap::beatLength(uint32_t bar) const { return beatTicks(meterAt(bar)); }

uint32_t MeterMap::beatsInBar(uint32_t bar, int64_t* length) const {
    const Meter at = meterAt(bar);
    const Meter& m = timing(at);
    const int64_t unit = beatTicks(m);
    if (m.denominator >= 8 && m.numerator >= 4 && m.numerator % 3 == 0) {
        if (length) *length = unit * 3;
        return m.numerator / 3u;
    }
    if (length) *length = unit;
    return m.numerator;
}

int64_t MeterMap::floorToBar(int64_t tick) const { return barStart(barOf(tick)); }

int64_t MeterMap::ceilToBar(int64_t tick) const {
    uint32_t bar = barOf(tick);
    if (tick >= 0 && barStart(bar) == tick) return tick;
    return barStartWide(meters, uint64_t(bar) + 1);
}

int64_t MeterMap::nearestBeat(double position) const {
    if (!(position > 0.0)) return 0;
    if (position > kMaxPosition) position = kMaxPosition;
    uint32_t bar = barOf(int64_t(std::floor(position)));
    int64_t start = barStart(bar);
    int64_t beat = beatLength(bar);
    double k = std::floor((position - double(start)) / double(beat) + 0.5);
    int64_t result = start + int64_t(k) * beat;
    int64_t end = barStartWide(meters, uint64_t(bar) + 1);
    return result < end ? result : end;
}

int64_t MeterMap::nextBeat(double position, bool* startsBar) const {
    if (!(position > 0.0)) position = 0.0;
    if (position > kMaxPosition) position = kMaxPosition;
    uint32_t bar = barOf(int64_t(std::floor(position)));
    int64_t start = barStart(bar);
    int64_t beat = beatLength(bar);
    int64_t k = int64_t(std::ceil((position - double(start)) / double(beat) - 0.000000001));
    if (k * beat < barLength(bar)) {
        if (startsBar) *startsBar = k == 0;
        return start + k * beat;
    }
    if (startsBar) *startsBar = true;
    return barStartWide(meters, uint64_t(bar) + 1);
}

}  // namespace kv
