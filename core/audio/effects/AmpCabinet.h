#pragma once

#include <cstdint>

#include "core/audio/effects/Biquad.h"

namespace kv {

// Filter cabinets 1..4 of the amp: seven bands and a level; row 0 (no
// cabinet, also used by the miked ones) has none.
struct AmpCabinetBand {
    uint8_t type;  // 0 none, 1 high-pass, 2 low-pass, 3 peaking
    float hz;
    float q;
    float gainDb;
};

struct AmpCabinet {
    AmpCabinetBand bands[7];
    float levelDb;
};

extern const AmpCabinet kAmpCabinets[5];

constexpr uint32_t kAmpCabinetBands = 7;
constexpr uint32_t kAmpImpulseMax = 8192;

// Designs the row's bands at `rate` into out (in row order, type-0 bands
// skipped); answers how many.
uint32_t designAmpCabinet(uint32_t cabinet, double rate, Biquad out[kAmpCabinetBands]);

// Linear magnitude of a cabinet at one frequency: the bands' product times
// the level for 0..4 (and above 8); for the miked cabinets 5..8 the
// transform of their synthetic response (0 at or above half the rate).
double ampCabinetResponse(uint32_t cabinet, double hz, double rate, uint32_t mic, uint32_t placement);

// Capacity of the amp's convolvers at an engine rate: the longest synthetic
// response converted to that rate, at most kAmpImpulseMax.
uint32_t ampImpulseCapacity(double rate);

// The synthetic response for a miked cabinet (5..8), mic and placement,
// converted to `rate` into out (up to capacity samples, faded over its last
// 256 when cut); answers the sample count.
uint32_t ampMikedImpulse(uint32_t cabinet, uint32_t mic, uint32_t placement, double rate, uint32_t capacity,
                         float* out);

}  // namespace kv
