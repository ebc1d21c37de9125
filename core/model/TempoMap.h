#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/model/Ticks.h"

namespace kv {

// One tempo change. `seconds` is the point's time, kept up to date by the map;
// a point with `ramp` set moves linearly (in ticks) to the next point's tempo.
struct TempoPoint {
    int64_t tick;
    double bpm;
    double seconds;
    uint8_t ramp;
    uint8_t reserved[7];
};
static_assert(sizeof(TempoPoint) == 32);

// Ticks to seconds and back through a sorted list of tempo points (ticks
// distinct, the first at tick 0 once made). Each point caches its time, so
// both directions are one binary search and one closed-form step.
//
// Tempos far outside anything playable (below 1e-6 or above 1e9 bpm) are
// treated as those bounds in the time arithmetic, so every time stays finite
// whatever positive tempos the points hold; `bpmAt` still answers the stored
// values. An empty (never initialised) map reads as 120 bpm from tick 0.
struct TempoMap {
    Array<TempoPoint> points;
    double startSeconds = 0.0;

    void init(Allocator* allocator, double bpm);
    void free();

    // Sets or inserts the point at tick; tick >= 0 and bpm > 0 are fatal checks.
    void set(int64_t tick, double bpm, bool ramp);
    // False for tick 0, for a map of one point and for a tick without a point.
    bool remove(int64_t tick);
    void setStartSeconds(double seconds);
    void copy(const TempoMap& source);
    void recompute();

    // True when point `index` ramps: ramp set, a next point with another tempo
    // exists, and it lies later. Gives that tempo and the distance in ticks.
    bool rampOf(uint32_t index, double* nextBpm, int64_t* distance) const;
    // Seconds from point `index` to `ticks` ticks after it, through its ramp.
    double rampSeconds(uint32_t index, double ticks) const;

    double secondsAt(double tick) const;
    double tickAt(double seconds) const;
    double bpmAt(double tick) const;

    // Writes into out a copy whose ramps are replaced by constant steps of
    // `step` ticks, each at the ramp's tempo in the middle of the step.
    void stepRamps(int64_t step, TempoMap* out) const;
};

}  // namespace kv
