#include "core/audio/engine/TimeMaps.h"

#include <algorithm>

namespace kv {

namespace {

// Last point whose coordinate is at or below v (0 when none is).
template <double TimePoint::*Key>
uint32_t lastAtOrBelow(const TimePoint* points, uint32_t count, double v) {
    const TimePoint* after =
        std::upper_bound(points, points + count, v, [](double x, const TimePoint& p) { return x < p.*Key; });
    return after == points ? 0 : uint32_t(after - points) - 1;
}

// Extrapolation beyond the points: the slopes give the second coordinate per
// first, so going from first to second multiplies and the way back divides.
template <bool Divide>
double scaled(double offset, double slope) {
    return Divide ? offset / slope : offset * slope;
}

// The map from the From coordinate to the To coordinate.
template <double TimePoint::*From, double TimePoint::*To, bool Divide>
double mapThrough(const TimePoint* points, uint32_t count, double before, double after, double v) {
    if (!points || count == 0) return v;
    const TimePoint& first = points[0];
    if (v < first.*From) return scaled<Divide>(v - first.*From, before) + first.*To;
    uint32_t i = lastAtOrBelow<From>(points, count, v);
    const TimePoint& a = points[i];
    if (i + 1 == count) return scaled<Divide>(v - a.*From, after) + a.*To;
    // v lies in [a, b) of the From coordinate, so the span is above 0.
    const TimePoint& b = points[i + 1];
    return a.*To + (v - a.*From) * (b.*To - a.*To) / (b.*From - a.*From);
}

double positiveOrOne(double slope) { return slope > 0.0 ? slope : 1.0; }

}  // namespace

double timeMapInverse(const TimePoint* points, uint32_t count, double slopeBefore, double slopeAfter, double x) {
    return mapThrough<&TimePoint::first, &TimePoint::second, false>(points, count, slopeBefore, slopeAfter, x);
}

double timeMapAt(const TimePoint* points, uint32_t count, double slopeBefore, double slopeAfter, double y) {
    return mapThrough<&TimePoint::second, &TimePoint::first, true>(points, count, positiveOrOne(slopeBefore),
                                                                   positiveOrOne(slopeAfter), y);
}

}  // namespace kv
