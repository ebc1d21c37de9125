#include "core/audio/effects/AmpCabinet.h"

#include <cmath>
#include <complex>

#include "core/audio/effects/SyntheticCabinets.h"

namespace kv {

const AmpCabinet kAmpCabinets[5] = {
    {{}, 0.0f},
    {{{1, 136, 1.68f, 0}, {3, 96, 3.01f, 2.9f}, {3, 516, 1.66f, -1.6f}, {3, 1489, 3.32f, -5.9f},
      {3, 1867, 0.3f, 5.9f}, {2, 6816, 2.61f, 0}, {2, 3372, 2.66f, 0}},
     -7.4f},
    {{{1, 138, 0.46f, 0}, {3, 122, 1.19f, 3.3f}, {3, 1443, 2.86f, -3.2f}, {3, 1470, 3.01f, -3.3f},
      {3, 2357, 2.99f, 4.8f}, {2, 4545, 1.62f, 0}, {2, 5117, 0.97f, 0}},
     0.2f},
    {{{1, 94, 0.77f, 0}, {3, 101, 3.01f, 1.2f}, {3, 268, 1.28f, -1.6f}, {3, 1429, 2.78f, -3.7f},
      {3, 2204, 2.77f, 3.2f}, {3, 4845, 3.08f, 3.8f}, {2, 3662, 2.43f, 0}},
     0.3f},
    {{{1, 82, 0.49f, 0}, {3, 103, 3, 1.1f}, {3, 272, 1.25f, -1.3f}, {3, 2160, 2.42f, 1.4f},
      {3, 4813, 3.08f, 1.6f}, {2, 5199, 0.67f, 0}, {2, 3803, 1.98f, 0}},
     -0.6f},
};

namespace {

// Cookbook band with alpha = sin w / (2Q).
void designBand(const AmpCabinetBand& b, double rate, Biquad* q) {
    switch (b.type) {
        case 1: designHighPass(q, b.hz, rate, 2.0 * b.q); break;
        case 2: designLowPass(q, b.hz, rate, 2.0 * b.q); break;
        default: designPeak(q, b.hz, rate, b.gainDb, b.q); break;
    }
}

// |H(e^jw)| of one band in double precision, from the same formulas.
double bandMagnitude(const AmpCabinetBand& b, double rate, double hz) {
    const double w0 = 2 * M_PI * b.hz / rate, c = std::cos(w0), alpha = std::sin(w0) / (2.0 * b.q);
    double b0, b1, b2, a0, a1, a2;
    if (b.type == 1) {
        b0 = b2 = (1 + c) / 2, b1 = -(1 + c), a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    } else if (b.type == 2) {
        b0 = b2 = (1 - c) / 2, b1 = 1 - c, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    } else {
        const double A = std::pow(10.0, b.gainDb / 40.0);
        b0 = 1 + alpha * A, b1 = -2 * c, b2 = 1 - alpha * A, a0 = 1 + alpha / A, a1 = -2 * c, a2 = 1 - alpha / A;
    }
    const std::complex<double> z = std::polar(1.0, -2 * M_PI * hz / rate);
    return std::abs((b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z));
}

}  // namespace

uint32_t designAmpCabinet(uint32_t cabinet, double rate, Biquad out[kAmpCabinetBands]) {
    const AmpCabinet& row = kAmpCabinets[cabinet <= 4 ? cabinet : 0];
    uint32_t n = 0;
    for (const AmpCabinetBand& b : row.bands) {
        if (b.type == 0) continue;
        designBand(b, rate, &out[n++]);
    }
    return n;
}

double ampCabinetResponse(uint32_t cabinet, double hz, double rate, uint32_t mic, uint32_t placement) {
    if (cabinet >= 5 && cabinet <= 8) {
        if (hz >= rate / 2) return 0;
        uint32_t length = 0;
        const float* h = syntheticCabinetImpulse(cabinet - 5, mic, placement, &length);
        // Rotating phasor: e^(-jwn) by repeated multiplication.
        const std::complex<double> step = std::polar(1.0, -2 * M_PI * hz / kSyntheticRate);
        std::complex<double> phasor = 1, sum = 0;
        for (uint32_t n = 0; n < length; ++n) {
            sum += double(h[n]) * phasor;
            phasor *= step;
        }
        return std::abs(sum);
    }
    const AmpCabinet& row = kAmpCabinets[cabinet <= 4 ? cabinet : 0];
    double m = std::pow(10.0, row.levelDb / 20.0);
    for (const AmpCabinetBand& b : row.bands)
        if (b.type != 0) m *= bandMagnitude(b, rate, hz);
    return m;
}

uint32_t ampImpulseCapacity(double rate) {
    const double e = std::ceil(rate * kSyntheticRoomLength / kSyntheticRate);
    return e > kAmpImpulseMax ? kAmpImpulseMax : uint32_t(e);
}

uint32_t ampMikedImpulse(uint32_t cabinet, uint32_t mic, uint32_t placement, double rate, uint32_t capacity,
                         float* out) {
    uint32_t length = 0;
    const float* h = syntheticCabinetImpulse(cabinet - 5, mic, placement, &length);
    const double F = kSyntheticRate / rate;
    uint64_t n = uint64_t(std::floor((length - 1) / F)) + 1;
    const bool cut = n > capacity;
    if (cut) n = capacity;
    for (uint64_t i = 0; i < n; ++i) {
        const double pos = double(i) * F;
        const uint64_t j = uint64_t(pos);
        const double m = pos - double(j);
        const double a = j < length ? h[j] : 0.0, b = j + 1 < length ? h[j + 1] : 0.0;
        out[i] = float(((1 - m) * a + m * b) * F);
    }
    if (cut) {
        const uint32_t fade = n < 256 ? uint32_t(n) : 256;
        for (uint32_t k = 0; k < fade; ++k) out[n - 1 - k] *= float(k) / 256.0f;
    }
    return uint32_t(n);
}

}  // namespace kv
