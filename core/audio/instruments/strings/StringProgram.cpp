#include "core/audio/instruments/strings/StringProgram.h"

#include <cmath>

namespace kv {
namespace {

struct ProgramRow {
    uint8_t program;
    StringProgram values;
};

constexpr ProgramRow kRows[] = {
    {24, {3, 0.46f, 0.18f, 0, 0, 5200, 70, 1, 1.15f, 0}},
    {25, {4.5f, 0.62f, 0.15f, 0, 0, 9500, 70, 0.8f, 1, 0}},
    {26, {3.2f, 0.42f, 0.2f, 0.26f, 0, 3200, 65, 0, 1.1f, 0}},
    {27, {4, 0.52f, 0.13f, 0.18f, 0, 5200, 70, 0, 1, 0}},
    {28, {0.4f, 0.4f, 0.12f, 0.18f, 0, 4200, 75, 0, 1.05f, 1}},
    {29, {4.5f, 0.6f, 0.12f, 0.18f, 4, 5200, 90, 0, 0.55f, 0}},
    {30, {5, 0.62f, 0.11f, 0.16f, 14, 4300, 100, 0, 0.45f, 0}},
    {32, {3.5f, 0.36f, 0.2f, 0, 0, 3000, 35, 0.7f, 1.25f, 0}},
    {33, {5.5f, 0.38f, 0.22f, 0.2f, 0, 2600, 32, 0, 1.3f, 0}},
    {34, {5, 0.56f, 0.1f, 0.15f, 0, 5200, 32, 0, 1.1f, 0}},
    {35, {6, 0.38f, 0.22f, 0.22f, 0, 3000, 32, 0, 1.2f, 0}},
    {36, {4.5f, 0.78f, 0.08f, 0.14f, 0, 7500, 32, 0, 1, 0}},
    {37, {4.5f, 0.78f, 0.08f, 0.14f, 0, 7500, 32, 0, 1, 0}},
    {105, {1.7f, 0.8f, 0.08f, 0, 0, 9500, 110, 0, 1.2f, 0}},
};

const Biquad kIdentity = {1, 0, 0, 0, 0, 0, 0};

void setCoefficients(Biquad& f, float b0, float b1, float b2, float a0, float a1, float a2) {
    f.b0 = b0 / a0;
    f.b1 = b1 / a0;
    f.b2 = b2 / a0;
    f.a1 = a1 / a0;
    f.a2 = a2 / a0;
}

void lowPass(Biquad& f, float hz, float rate, float q2) {
    float w = 2.0f * float(M_PI) * hz / rate, c = std::cos(w), alpha = std::sin(w) / q2;
    setCoefficients(f, (1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void peaking(Biquad& f, float hz, float rate, float db, float q2) {
    float w = 2.0f * float(M_PI) * hz / rate, c = std::cos(w), alpha = std::sin(w) / q2;
    float a = std::pow(10.0f, db / 40.0f);
    setCoefficients(f, 1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

void keepStates(Biquad& f, float s1, float s2) {
    f.s1 = s1;
    f.s2 = s2;
}

}  // namespace

StringProgram stringProgram(uint8_t program) {
    for (const ProgramRow& row : kRows)
        if (row.program == program) return row.values;
    return kRows[3].values;
}

void designStringFilters(const StringProgram& p, float rate, Biquad chain[kStringFilters]) {
    float states[kStringFilters][2];
    for (uint32_t i = 0; i < kStringFilters; i++) states[i][0] = chain[i].s1, states[i][1] = chain[i].s2;

    float w = 2.0f * float(M_PI) * p.lowCut / rate, c = std::cos(w), alpha = std::sin(w) / 1.414f;
    setCoefficients(chain[kStringHighPass], (1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    lowPass(chain[kStringLowPass], p.tone, rate, 1.414f);
    if (p.drive > 0) lowPass(chain[kStringDriveLowPass], 0.9f * p.tone, rate, 1.8f);
    else chain[kStringDriveLowPass] = kIdentity;
    if (p.body > 0) {
        peaking(chain[kStringBody105], 105, rate, 6 * p.body, 3.6f);
        peaking(chain[kStringBody215], 215, rate, 4 * p.body, 5);
    } else {
        chain[kStringBody105] = kIdentity;
        chain[kStringBody215] = kIdentity;
    }
    for (uint32_t i = 0; i < kStringFilters; i++) keepStates(chain[i], states[i][0], states[i][1]);
}

}  // namespace kv
