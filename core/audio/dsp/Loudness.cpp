#include "core/audio/dsp/Loudness.h"

#include <cmath>
#include <limits>

namespace kv {

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr double kOffset = -0.691;  // BS.1770: a 997 Hz full-scale sine on one channel reads -3.01 LUFS
constexpr uint32_t kTaps = 48;
constexpr uint32_t kPhases = 3;     // 0.25, 0.5, 0.75
constexpr double kBandCentres[kOctaveBands] = {31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1, z2;  // transposed direct form II state

    double run(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two K-weighting stages, designed for the actual rate.
void kFilters(double rate, Biquad* shelf, Biquad* highPass) {
    double K = std::tan(M_PI * 1681.974450955533 / rate);
    const double Q = 0.7071752369554196, Vh = 1.5848647011308556, Vb = 1.2587209302325617;
    double a0 = 1 + K / Q + K * K;
    *shelf = {(Vh + Vb * K / Q + K * K) / a0, 2 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
              2 * (K * K - 1) / a0, (1 - K / Q + K * K) / a0, 0, 0};
    K = std::tan(M_PI * 38.13547087602444 / rate);
    const double Qh = 0.5003270373238773;
    a0 = 1 + K / Qh + K * K;
    *highPass = {1, -2, 1, 2 * (K * K - 1) / a0, (1 - K / Qh + K * K) / a0, 0, 0};
}

struct PeakTables {
    double coefficients[kPhases][kTaps];
};

double windowedSinc(double x) {
    const double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
    return sinc * 0.5 * (1 + std::cos(M_PI * x / 25));
}

// Built once on first use and kept for the life of the program.
const PeakTables& peakTables() {
    static const PeakTables tables = [] {
        PeakTables t{};
        for (uint32_t p = 0; p < kPhases; ++p) {
            const double f = 0.25 * (p + 1);
            for (uint32_t k = 0; k < kTaps; ++k) t.coefficients[p][k] = windowedSinc(double(k) - 24 + f);
        }
        return t;
    }();
    return tables;
}

double meanLoudness(double meanSquare) { return 10 * std::log10(meanSquare) + kOffset; }

}  // namespace

uint64_t kWeightedBlocks(const float* stereo, uint64_t frames, double sampleRate, uint64_t firstFrame,
                         uint64_t endFrame, double* blocks, uint64_t room) {
    if (!(sampleRate > 0) || endFrame > frames) endFrame = sampleRate > 0 ? frames : 0;
    const uint64_t blockLength = uint64_t(std::floor(0.1 * sampleRate + 0.5));
    if (blockLength == 0) return 0;
    Biquad shelf[2], highPass[2];
    kFilters(sampleRate, &shelf[0], &highPass[0]);
    shelf[1] = shelf[0];
    highPass[1] = highPass[0];
    uint64_t stored = 0, inBlock = 0;
    double sum = 0;
    for (uint64_t i = firstFrame; i < endFrame; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double y = highPass[c].run(shelf[c].run(stereo[2 * i + c]));
            sum += y * y;
        }
        if (++inBlock == blockLength) {
            if (stored < room) blocks[stored++] = sum / double(blockLength);
            sum = 0;
            inBlock = 0;
        }
    }
    return stored;
}

void measureLoudness(const float* stereo, uint64_t frames, double sampleRate, Loudness* out, Allocator* allocator) {
    out->integrated = kMinusInfinity;
    out->shortTermMaximum = kMinusInfinity;
    out->truePeak = kMinusInfinity;
    out->samplePeak = kMinusInfinity;
    out->clippedSamples = 0;
    if (frames == 0 || !(sampleRate > 0)) return;

    Allocator* a = allocatorOrDefault(allocator);
    const uint64_t room = uint64_t(double(frames) / (0.1 * sampleRate)) + 2;
    auto* blocks = static_cast<double*>(a->alloc(a->user, room * sizeof(double), alignof(double)));
    if (blocks) {
        const uint64_t count = kWeightedBlocks(stereo, frames, sampleRate, 0, frames, blocks, room);
        if (count > 3) {
            // 400 ms gating blocks with 75 % overlap; absolute gate, then relative gate 10 LU down.
            double sum = 0;
            uint64_t kept = 0;
            for (uint64_t j = 0; j + 3 < count; ++j) {
                const double z = (blocks[j] + blocks[j + 1] + blocks[j + 2] + blocks[j + 3]) / 4;
                if (z > 0 && meanLoudness(z) > -70) {
                    sum += z;
                    ++kept;
                }
            }
            if (kept) {
                const double relativeGate = meanLoudness(sum / double(kept)) - 10;
                double gatedSum = 0;
                uint64_t gated = 0;
                for (uint64_t j = 0; j + 3 < count; ++j) {
                    const double z = (blocks[j] + blocks[j + 1] + blocks[j + 2] + blocks[j + 3]) / 4;
                    if (z > 0 && meanLoudness(z) > -70 && meanLoudness(z) > relativeGate) {
                        gatedSum += z;
                        ++gated;
                    }
                }
                if (gated) out->integrated = meanLoudness(gatedSum / double(gated));
            }
        }
        if (count > 29) {
            double window = 0;
            for (uint64_t j = 0; j < 30; ++j) window += blocks[j];
            for (uint64_t j = 0;; ++j) {
                const double mean = window / 30;
                if (mean > 0) {
                    const double l = meanLoudness(mean);
                    if (l > out->shortTermMaximum) out->shortTermMaximum = l;
                }
                if (j + 30 >= count) break;
                window += blocks[j + 30] - blocks[j];
            }
        }
        a->free(a->user, blocks, room * sizeof(double));
    }

    // Peaks: each sample and three interpolated points after it, from the 48 samples around them.
    const PeakTables& tables = peakTables();
    double samplePeak = 0, truePeak = 0;
    for (int c = 0; c < 2; ++c) {
        for (uint64_t i = 0; i < frames; ++i) {
            const double x = std::fabs(stereo[2 * i + c]);
            if (x >= 1.0) ++out->clippedSamples;
            if (x > samplePeak) samplePeak = x;
            if (x > truePeak) truePeak = x;
            // Coefficient k, h(k - 24 + f), weighs sample i + 24 - k for the point i + f.
            const int64_t last = int64_t(i) + 24;
            for (uint32_t p = 0; p < kPhases; ++p) {
                const double* h = tables.coefficients[p];
                double v = 0;
                if (i >= 23 && i + 24 < frames) {
                    const float* x = stereo + 2 * last + c;
                    for (uint32_t k = 0; k < kTaps; ++k) v += h[k] * x[-2 * int64_t(k)];
                } else {
                    for (uint32_t k = 0; k < kTaps; ++k) {
                        const int64_t at = last - k;
                        if (at >= 0 && uint64_t(at) < frames) v += h[k] * stereo[2 * at + c];
                    }
                }
                if (std::fabs(v) > truePeak) truePeak = std::fabs(v);
            }
        }
    }
    if (samplePeak > 0) out->samplePeak = 20 * std::log10(samplePeak);
    if (truePeak > 0) out->truePeak = 20 * std::log10(truePeak);
}

void octaveBandLevels(const float* stereo, uint64_t frames, double sampleRate, BandLevels* out) {
    for (uint32_t b = 0; b < kOctaveBands; ++b) {
        out->levels[b] = kMinusInfinity;
        const double fc = kBandCentres[b];
        if (frames == 0 || !(sampleRate > 0) || fc >= 0.45 * sampleRate) continue;
        const double w0 = 2 * M_PI * fc / sampleRate;
        const double alpha = std::sin(w0) / 2.82842712;
        const double norm = 1 + alpha;
        Biquad first = {alpha / norm, 0, -alpha / norm, -2 * std::cos(w0) / norm, (1 - alpha) / norm, 0, 0};
        Biquad second = first;
        double sum = 0;
        for (uint64_t i = 0; i < frames; ++i) {
            const double mono = (double(stereo[2 * i]) + stereo[2 * i + 1]) / 2;
            const double y = second.run(first.run(mono));
            sum += y * y;
        }
        if (sum > 0) out->levels[b] = 10 * std::log10(sum / double(frames));
    }
}

}  // namespace kv
