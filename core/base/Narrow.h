#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace kv {

// Numbers from files narrowed without undefined conversions: a double past
// the float range becomes the largest float of its sign (so that a finite
// number stays finite and is written back as a number), and integer targets
// saturate (NaN gives 0; fractions are cut toward zero).

inline float narrowFloat(double v) {
    if (std::isnan(v)) return NAN;
    if (v > double(FLT_MAX)) return FLT_MAX;
    if (v < -double(FLT_MAX)) return -FLT_MAX;
    return float(v);
}

inline uint32_t saturateU32(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return UINT32_MAX;
    return uint32_t(v);
}

inline uint64_t saturateU64(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 18446744073709551616.0) return UINT64_MAX;
    return uint64_t(v);
}

inline int64_t saturateI64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return INT64_MAX;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return int64_t(v);
}

// Cut toward zero, then held inside [low, high].
inline int64_t clampedInteger(double v, int64_t low, int64_t high) {
    int64_t i = saturateI64(v);
    return i < low ? low : i > high ? high : i;
}

}  // namespace kv
