#include "core/audio/dsp/PitchDetector.h"

#include <cmath>
#include <cstring>

namespace kv {

namespace {

constexpr uint32_t kMinSamples = 64;
constexpr float kNoDipAbove = 0.35f;

}  // namespace

void PitchDetector::init(float lowestHz, float highestHz) {
    minHz = lowestHz;
    maxHz = highestHz;
    threshold = 0.15f;
    rmsGate = 0.003f;
    std::memset(normalised, 0, sizeof normalised);
    std::memset(difference, 0, sizeof difference);
}

PitchResult PitchDetector::detect(const float* samples, uint32_t count, double sampleRate) {
    PitchResult result{0, 0, 0};
    if (!samples || count < kMinSamples || !(sampleRate > 0)) return result;
    double squares = 0;
    for (uint32_t i = 0; i < count; ++i) squares += double(samples[i]) * samples[i];
    result.rms = std::sqrt(squares / count);
    if (float(result.rms) < rmsGate) return result;

    uint32_t tauMax = count / 2;
    const double lowestLag = std::ceil(sampleRate / minHz);
    if (lowestLag < tauMax) tauMax = uint32_t(lowestLag);
    if (tauMax > kMaxLag) tauMax = kMaxLag;
    const double highestLag = std::floor(sampleRate / maxHz);
    const uint32_t tauMin = highestLag > 2 ? uint32_t(highestLag) : 2;
    if (tauMin + 2 >= tauMax) return result;

    const uint32_t window = count - tauMax;
    double running = 0;
    normalised[0] = 1.0f;
    difference[0] = 0.0f;
    for (uint32_t tau = 1; tau <= tauMax; ++tau) {
        double d = 0;
        const float* shifted = samples + tau;
        for (uint32_t l = 0; l < window; ++l) {
            const double delta = double(samples[l]) - shifted[l];
            d += delta * delta;
        }
        running += d;
        difference[tau] = float(d);
        normalised[tau] = running > 0 ? float(d * tau / running) : 1.0f;
    }

    uint32_t tau = 0;
    for (uint32_t t = tauMin; t < tauMax; ++t) {
        if (normalised[t] < threshold) {
            tau = t;
            while (tau + 1 < tauMax && normalised[tau + 1] < normalised[tau]) ++tau;
            break;
        }
    }
    if (tau == 0) {
        float best = 1.0f;
        for (uint32_t t = tauMin; t < tauMax; ++t) {
            if (normalised[t] < best) {
                best = normalised[t];
                tau = t;
            }
        }
        if (tau == 0 || best > kNoDipAbove) return result;
    }
    // A dip still falling at the last lag searched belongs to a pitch below
    // the range: its bottom is out of reach and the edge is no pitch.
    if (tau + 1 == tauMax && normalised[tauMax] < normalised[tau]) return result;

    double lag = tau;
    if (tau > 1 && tau + 1 <= tauMax) {
        const double a = difference[tau - 1], b = difference[tau], c = difference[tau + 1];
        const double curve = a - 2 * b + c;
        if (curve > 1e-12) {
            const double delta = (a - c) * 0.5 / curve;
            if (std::fabs(delta) < 1) lag = tau + delta;
        }
    }
    result.frequency = sampleRate / lag;
    result.confidence = 1.0 - (normalised[tau] < 1.0f ? normalised[tau] : 1.0f);
    return result;
}

float frequencyToNote(float hz, float a4) {
    if (!(hz > 0)) return 0.0f;
    return 12.0f * std::log2(hz / a4) + 69.0f;
}

}  // namespace kv
