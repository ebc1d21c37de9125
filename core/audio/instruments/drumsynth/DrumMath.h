#pragma once

// Inline e^x and sin 2 pi p for the drum models' per-sample envelopes and
// oscillators: no library call, and within a few float roundings of the
// library's results.

#include <cstdint>
#include <cstring>

namespace kv {

// e^x. Two-part ln 2 keeps the reduced argument exact to float rounding even
// for x near -87, so the result stays within ~2 ulp; below -87 it is 0 (the
// library would give a denormal under 1e-38).
inline float drumExp(float x) {
    const bool keep = x > -87.0f;  // false for NaN too
    x = keep ? x : -87.0f;
    x = x < 88.0f ? x : 88.0f;
    const float n = (x * 1.44269504088896341f + 12582912.0f) - 12582912.0f;
    const float r = (x - n * 0.693145751953125f) - n * 1.42860682030941723212e-6f;
    float p = 1.0f / 40320.0f;
    p = p * r + 1.0f / 5040.0f;
    p = p * r + 1.0f / 720.0f;
    p = p * r + 1.0f / 120.0f;
    p = p * r + 1.0f / 24.0f;
    p = p * r + 1.0f / 6.0f;
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    const int32_t bits = (int32_t(n) + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, 4);
    return keep ? p * scale : 0.0f;
}

// sin x for 0 <= x < 2^20 or so: x is reduced by quarter turns with a
// two-part pi / 2, so the result follows the library's sin of the same float
// argument to within ~1e-7.
inline float drumSin(float x) {
    const float k = (x * 0.636619772367581343f + 12582912.0f) - 12582912.0f;
    const float r = (x - k * 1.5703125f) - k * 4.83826794896619231e-4f;
    const float r2 = r * r;
    float s = 1.0f / 362880.0f;
    s = s * r2 - 1.0f / 5040.0f;
    s = s * r2 + 1.0f / 120.0f;
    s = s * r2 - 1.0f / 6.0f;
    s = r + r * r2 * s;
    float c = -1.0f / 3628800.0f;
    c = c * r2 + 1.0f / 40320.0f;
    c = c * r2 - 1.0f / 720.0f;
    c = c * r2 + 1.0f / 24.0f;
    c = c * r2 - 0.5f;
    c = 1.0f + r2 * c;
    const int32_t quarter = int32_t(k) & 3;
    const float v = (quarter & 1) ? c : s;
    return (quarter & 2) ? -v : v;
}

}  // namespace kv
