#include "core/audio/dsp/PolyTuner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv {

namespace {

constexpr double kInharmonicity = 0.00008;
constexpr double kBelow50Cents = 0.9715319411536059;
constexpr double kAbove50Cents = 1.029302236643492;
constexpr double kTopShare = 0.45;        // of the rate
constexpr double kMatchCents = 30;
constexpr float kSideLobeRatio = 5.6f;
constexpr uint32_t kEstimatePartials = 4;
constexpr uint32_t kEstimateValuesMax = 64;
constexpr float kEstimateShare = 0.05f;   // of the largest magnitude
constexpr uint32_t kLowestNote = 28, kHighestNote = 96;

double partialHz(double f0, uint32_t k) { return f0 * k * std::sqrt(1 + kInharmonicity * k * k); }

double fundamental(uint32_t note, double cents) {
    return 440.0 * std::pow(2.0, cents / 1200) * std::pow(2.0, (double(note) - 69) / 12);
}

double centsBetween(double a, double b) { return 1200 * std::log2(a / b); }

// The strongest peak within 50 cents of f, or 0.
uint32_t peakNear(const float* m, double f, double binWidth) {
    const int64_t first = std::max<int64_t>(int64_t(std::floor(f * kBelow50Cents / binWidth)), 1);
    const int64_t last = std::min<int64_t>(int64_t(std::ceil(f * kAbove50Cents / binWidth)), PolyTuner::kBins - 2);
    uint32_t best = 0;
    for (int64_t b = first; b <= last; ++b)
        if (m[b] > m[b - 1] && m[b] >= m[b + 1] && (best == 0 || m[b] > m[best])) best = uint32_t(b);
    return best;
}

// Frequency of the peak refined by a parabola through the logarithms around it.
double refinedHz(const float* m, uint32_t b, double binWidth) {
    const double a = std::log(m[b - 1] + 1e-12), c = std::log(m[b] + 1e-12), d = std::log(m[b + 1] + 1e-12);
    const double s = a - 2 * c + d;
    const double offset = s < 0 ? 0.5 * (a - d) / s : 0;
    return (b + offset) * binWidth;
}

}  // namespace

bool PolyTuner::initFft(Allocator* allocator) {
    std::memset(&fft, 0, sizeof fft);
    ready = fft.init(allocator, kPoints) ? 1 : 0;
    sampleRate = 48000;
    tuningCents = 0;
    return ready;
}

void PolyTuner::free() {
    fft.free();
    ready = 0;
}

uint32_t PolyTuner::measurePartials(double f0, float* amplitude, double* hz) const {
    const double binWidth = sampleRate / kPoints;
    for (uint32_t k = 1; k <= kPartials; ++k) {
        const double f = partialHz(f0, k);
        if (f >= kTopShare * sampleRate) return k - 1;
        hz[k - 1] = f;
        amplitude[k - 1] = 0;
        const uint32_t b = peakNear(magnitude, f, binWidth);
        if (b == 0) continue;
        // A side lobe of a stronger neighbour is no partial.
        const uint32_t from = b < 8 ? 1 : std::max<uint32_t>(b - 6, 1);
        const uint32_t to = std::min<uint32_t>(b + 6, kBins - 1);
        bool sideLobe = false;
        for (uint32_t j = from; j <= to; ++j) sideLobe = sideLobe || magnitude[j] > kSideLobeRatio * magnitude[b];
        if (sideLobe) continue;
        if (std::fabs(centsBetween(refinedHz(magnitude, b, binWidth), f)) <= kMatchCents)
            amplitude[k - 1] = std::sqrt(magnitude[b]) / std::sqrt(float(k));
    }
    return kPartials;
}

void PolyTuner::analyse(const float* samples, uint32_t count, double rate, const uint8_t* notes, uint32_t noteCount,
                        bool* heard, float* strength, float cents, bool estimate) {
    for (uint32_t i = 0; i < noteCount; ++i) {
        heard[i] = false;
        strength[i] = 0;
    }
    if (count == 0 || !ready) return;
    sampleRate = rate;
    const uint32_t n = std::min(count, kPoints);
    std::memset(spectrum, 0, sizeof spectrum);
    for (uint32_t i = 0; i < n; ++i) {
        const double hann = n > 1 ? 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1)) : 1.0;
        spectrum[2 * i] = float(samples[i] * hann);
    }
    fft.forward(spectrum);
    float loudest = 0;
    for (uint32_t b = 0; b < kBins; ++b) {
        magnitude[b] = std::sqrt(spectrum[2 * b] * spectrum[2 * b] + spectrum[2 * b + 1] * spectrum[2 * b + 1]);
        loudest = std::max(loudest, magnitude[b]);
    }
    const double binWidth = sampleRate / kPoints;

    // The instrument's deviation from A = 440 Hz, from the strong partials of the expected notes.
    double c = cents;
    if (estimate) {
        float values[kEstimateValuesMax];
        uint32_t found = 0;
        for (uint32_t i = 0; i < noteCount && found < kEstimateValuesMax; ++i) {
            const double f0 = fundamental(notes[i], 0);
            for (uint32_t k = 1; k <= kEstimatePartials && found < kEstimateValuesMax; ++k) {
                const double f = partialHz(f0, k);
                if (f >= kTopShare * sampleRate) break;
                const uint32_t b = peakNear(magnitude, f, binWidth);
                if (b == 0 || magnitude[b] < kEstimateShare * loudest) continue;
                values[found++] = float(centsBetween(refinedHz(magnitude, b, binWidth), f));
            }
        }
        if (found >= 3) {
            std::sort(values, values + found);
            c = values[found / 2];
        }
    }
    c = std::clamp(c, -50.0, 50.0);
    tuningCents = float(c);

    float amplitude[kPartials] = {};
    double hz[kPartials] = {};
    auto partialSum = [&](uint32_t note) {
        const uint32_t J = measurePartials(fundamental(note, c), amplitude, hz);
        float sum = 0;
        for (uint32_t j = 0; j < J; ++j) sum += amplitude[j];
        return sum;
    };
    float loudestNote = 0;
    for (uint32_t note = kLowestNote; note <= kHighestNote; ++note) loudestNote = std::max(loudestNote, partialSum(note));
    if (!(loudestNote > 0)) return;

    for (uint32_t i = 0; i < noteCount; ++i) {
        const uint32_t note = notes[i];
        const double f0 = fundamental(note, c);
        const uint32_t J = measurePartials(f0, amplitude, hz);
        float total = 0, own = 0, totalWeight = 0, ownWeight = 0;
        for (uint32_t j = 0; j < J; ++j) {
            bool shared = false;
            for (uint32_t m = 0; m < noteCount && !shared; ++m) {
                if (m == i || notes[m] == note) continue;
                const double fm = fundamental(notes[m], c);
                const double q = std::floor(hz[j] / fm + 0.5);
                shared = q >= 1 && std::fabs(centsBetween(hz[j], partialHz(fm, uint32_t(q)))) < kMatchCents;
            }
            const float w = 1.0f / std::sqrt(float(j + 1));
            total += amplitude[j];
            totalWeight += w;
            if (!shared) {
                own += amplitude[j];
                ownWeight += w;
            }
        }
        strength[i] = total;
        const float first = amplitude[0], third = amplitude[2];  // the neighbours' search reuses the arrays
        float neighbour = 0;
        for (int step : {-1, 1}) {
            const int other = int(note) + step;
            if (other < 0 || other > 127) continue;
            bool expected = false;
            for (uint32_t m = 0; m < noteCount; ++m) expected = expected || notes[m] == other;
            if (!expected) neighbour = std::max(neighbour, partialSum(uint32_t(other)));
        }
        const float threshold = kEstimateShare * loudest;
        const bool fundamentalSeen = f0 < 100 || (J >= 1 && first * first >= threshold) ||
                                     (J >= 3 && 3 * third * third >= threshold);
        const bool ownEvidence = ownWeight == 0 || own / ownWeight >= 0.3f * total / totalWeight;
        heard[i] = fundamentalSeen && ownEvidence && total >= 0.4f * loudestNote && total >= 1.35f * neighbour;
    }
}

}  // namespace kv
