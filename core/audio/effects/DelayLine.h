#pragma once

#include <cstdint>

namespace kv {

// A ring of samples inside a block the owner allocated.
struct DelayLine {
    float* data;
    uint32_t length;
    uint32_t writeIndex;
};

// The value `delay` samples behind the newest one (at writeIndex - 1), read
// with linear interpolation; the position is computed in double precision.
inline float readDelayLine(const DelayLine& line, double delay) {
    double p = double(line.writeIndex) - 1.0 - delay;
    while (p < 0) p += line.length;
    uint32_t i = uint32_t(p);
    double frac = p - double(i);
    if (i >= line.length) {
        i = 0;
        frac = 0;
    }
    const uint32_t next = i + 1 >= line.length ? 0 : i + 1;
    return line.data[i] + (line.data[next] - line.data[i]) * float(frac);
}

inline void writeDelayLine(DelayLine* line, float x) {
    line->data[line->writeIndex] = x;
    if (++line->writeIndex >= line->length) line->writeIndex = 0;
}

}  // namespace kv
