#pragma once

#include <cstdint>

namespace kv {

// Component sets of the passive three-knob tone network: R1 treble pot,
// R2 bass pot, R3 middle pot, R4, C1, C2, C3 (ohms, farads).
extern const double toneStackPresets[4][7];

// Third-order digital filter of the network for component row `row` (4 or
// more takes row 0), knob positions 0..1 and the sample rate. Fills
// out = {B0, B1, B2, B3, 1, A1, A2, A3} of
// y[n] = B0 x[n] + B1 x[n-1] + B2 x[n-2] + B3 x[n-3] - A1 y[n-1] - A2 y[n-2] - A3 y[n-3].
void toneStackDesign(uint32_t row, double treble, double middle, double bass, double sampleRate, double out[8]);

}  // namespace kv
