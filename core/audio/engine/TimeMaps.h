#pragma once

#include <cstdint>

namespace kv {

// One point of a piecewise-linear time map; the points are sorted by both
// coordinates. A recording's map pairs song seconds (first) with the
// recording's own seconds (second).
struct TimePoint {
    double first;
    double second;
};

// Maps a first coordinate to the second: linear between the points, and
// beyond them along the given slopes (second per first). No points: x itself.
double timeMapInverse(const TimePoint* points, uint32_t count, double slopeBefore, double slopeAfter, double x);

// Maps a second coordinate back to the first. A slope that is not positive
// counts as 1 here, so extrapolating never divides by zero.
double timeMapAt(const TimePoint* points, uint32_t count, double slopeBefore, double slopeAfter, double y);

}  // namespace kv
