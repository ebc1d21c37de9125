#include "core/audio/effects/ToneStack.h"

#include <algorithm>
#include <cmath>

namespace kv {

const double toneStackPresets[4][7] = {
    {250000, 1000000, 25000, 56000, 2.5e-10, 2e-08, 2e-08},
    {220000, 1000000, 22000, 33000, 4.7e-10, 2.2e-08, 2.2e-08},
    {1000000, 1000000, 10000, 100000, 5e-11, 2.2e-08, 2.2e-08},
    {250000, 250000, 25000, 100000, 2.5e-10, 1e-07, 4.7e-08},
};

void toneStackDesign(uint32_t row, double treble, double middle, double bass, double sampleRate, double out[8]) {
    const double* k = toneStackPresets[row < 4 ? row : 0];
    const double R1 = k[0], R2 = k[1], R3 = k[2], R4 = k[3], C1 = k[4], C2 = k[5], C3 = k[6];
    const double t = std::clamp(treble, 0.0, 1.0), m = std::clamp(middle, 0.0, 1.0);
    // The bass pot is logarithmic.
    const double l = bass < 0 ? std::exp(-3.4) : std::exp((std::min(bass, 1.0) - 1) * 3.4);
    const double m2 = m * m, R3s = R3 * R3, C123 = C1 * C2 * C3;

    const double b0 = 0;
    const double b1 = t * C1 * R1 + m * C3 * R3 + l * (C1 * R2 + C2 * R2) + (C1 * R3 + C2 * R3);
    const double b2 = t * (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4) - m2 * (C1 * C3 * R3s + C2 * C3 * R3s) +
                      m * (C1 * C3 * R1 * R3 + C1 * C3 * R3s + C2 * C3 * R3s) +
                      l * (C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C1 * C3 * R2 * R4) +
                      l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3) +
                      (C1 * C2 * R1 * R3 + C1 * C2 * R3 * R4 + C1 * C3 * R3 * R4);
    const double b3 = l * m * (C123 * R1 * R2 * R3 + C123 * R2 * R3 * R4) - m2 * (C123 * R1 * R3s + C123 * R3s * R4) +
                      m * (C123 * R1 * R3s + C123 * R3s * R4) + t * C123 * R1 * R3 * R4 - t * m * C123 * R1 * R3 * R4 +
                      t * l * C123 * R1 * R2 * R4;
    const double a0 = 1;
    const double a1 = (C1 * R1 + C1 * R3 + C2 * R3 + C2 * R4 + C3 * R4) + m * C3 * R3 + l * (C1 * R2 + C2 * R2);
    const double a2 = m * (C1 * C3 * R1 * R3 - C2 * C3 * R3 * R4 + C1 * C3 * R3s + C2 * C3 * R3s) +
                      l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3) - m2 * (C1 * C3 * R3s + C2 * C3 * R3s) +
                      l * (C1 * C2 * R2 * R4 + C1 * C2 * R1 * R2 + C1 * C3 * R2 * R4 + C2 * C3 * R2 * R4) +
                      (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4 + C1 * C2 * R3 * R4 + C1 * C2 * R1 * R3 +
                       C1 * C3 * R3 * R4 + C2 * C3 * R3 * R4);
    const double a3 = l * m * (C123 * R1 * R2 * R3 + C123 * R2 * R3 * R4) - m2 * (C123 * R1 * R3s + C123 * R3s * R4) +
                      m * (C123 * R3s * R4 + C123 * R1 * R3s - C123 * R1 * R3 * R4) + l * C123 * R1 * R2 * R4 +
                      C123 * R1 * R3 * R4;

    // Bilinear transform without pre-warping.
    const double c = 2 * sampleRate, c2 = c * c, c3 = c2 * c;
    const double B0 = b0 + b1 * c + b2 * c2 + b3 * c3;
    const double B1 = 3 * b0 + b1 * c - b2 * c2 - 3 * b3 * c3;
    const double B2 = 3 * b0 - b1 * c - b2 * c2 + 3 * b3 * c3;
    const double B3 = b0 - b1 * c + b2 * c2 - b3 * c3;
    const double A0 = a0 + a1 * c + a2 * c2 + a3 * c3;
    const double A1 = 3 * a0 + a1 * c - a2 * c2 - 3 * a3 * c3;
    const double A2 = 3 * a0 - a1 * c - a2 * c2 + 3 * a3 * c3;
    const double A3 = a0 - a1 * c + a2 * c2 - a3 * c3;
    out[0] = B0 / A0;
    out[1] = B1 / A0;
    out[2] = B2 / A0;
    out[3] = B3 / A0;
    out[4] = 1;
    out[5] = A1 / A0;
    out[6] = A2 / A0;
    out[7] = A3 / A0;
}

}  // namespace kv
