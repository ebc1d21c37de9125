// The spectral steps of one stretcher block: phase rotation, energies, peak
// map, and the prediction of every output band's magnitude and phase.
#include <algorithm>
#include <cmath>

#include "core/audio/stretch/TimeStretcher.h"

namespace kv {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kFloor = 1e-15f;
constexpr uint32_t kChunks = 8;
// Half the width of a partial's main lobe in bands, with the stretcher's window.
constexpr float kLobeBands = 3.0f;

inline StretchComplex mul(StretchComplex a, StretchComplex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline StretchComplex conj(StretchComplex a) { return {a.re, -a.im}; }
inline StretchComplex add(StretchComplex a, StretchComplex b) { return {a.re + b.re, a.im + b.im}; }
inline float norm(StretchComplex a) { return a.re * a.re + a.im * a.im; }

// Linear interpolation between bands; bands outside 0 .. count - 1 read 0.
template <class Read>
auto interpolate(float x, int32_t count, Read read) {
    const float lo = std::floor(x);
    const int32_t i = int32_t(lo);
    const float f = x - lo;
    using T = decltype(read(0));
    const T zero{};
    const T a = i >= 0 && i < count ? read(i) : zero;
    const T b = i + 1 >= 0 && i + 1 < count ? read(i + 1) : zero;
    if constexpr (std::is_same_v<T, float>) {
        return a + (b - a) * f;
    } else {
        return T{a.re + (b.re - a.re) * f, a.im + (b.im - a.im) * f};
    }
}

StretchComplex makeOutput(const BandPrediction& p, StretchComplex phase) {
    float n = norm(phase);
    if (n <= kFloor) {
        phase = p.input;
        n = norm(p.input) + kFloor;
    }
    const float g = std::sqrt(p.energy / n);
    return {phase.re * g, phase.im * g};
}

}  // namespace

void TimeStretcher::spectralStep(uint64_t step) {
    const uint64_t c = uint64_t(channels);
    uint64_t k = step;
    if (progress.newSpectrum) {
        if (k < c) {
            rotateBands(int32_t(k));
            return;
        }
        k -= c;
    }
    if (progress.frequenciesMapped) {
        if (k < 3) {
            smoothBandEnergy(k, float(stft.fftSize) / float(interval));
            return;
        }
        if (k == 3) {
            collectPeaks();
            return;
        }
        if (k == 4) {
            buildFrequencyMap();
            return;
        }
        k -= 5;
    } else {
        if (k == 0) {
            for (uint64_t i = 0; i < c * uint64_t(bands); ++i) bandRecords[i].energy = norm(bandRecords[i].input);
            for (int32_t b = 0; b < bands; ++b) frequencyMap[b] = {float(b), 1.0f};
            return;
        }
        k -= 1;
    }
    if (k < c) {
        predictChannel(int32_t(k));
        return;
    }
    k -= c;
    if (k < kChunks) {
        predictChunk(uint32_t(k));
        return;
    }
    k -= kChunks;
    if (progress.newSpectrum && k == 0) {
        for (uint64_t i = 0; i < c * uint64_t(bands); ++i) bandRecords[i].previousInput = bandRecords[i].input;
    }
}

// The phase a sinusoid at each band's centre gains in one interval, as one
// turn per band, built by the same running product at every configure.
void TimeStretcher::buildBandTurns() {
    const float n = float(stft.fftSize);
    const float hop = float(interval);
    const float theta0 = (0.5f / n) * hop * kTwoPi;
    const float delta = (1.5f / n - 0.5f / n) * hop * kTwoPi;
    StretchComplex rot{std::cos(theta0), std::sin(theta0)};
    const StretchComplex step{std::cos(delta), std::sin(delta)};
    for (int32_t b = 0; b < bands; ++b) {
        bandTurns[b] = rot;
        rot = mul(rot, step);
    }
}

// Turns the output by its band's turn. The previous input is turned in the
// preliminary prediction, at the mapped position itself: two bands turned
// apart by some 80 degrees and then interpolated give a phase that is not
// the one in between, and a shifted sine would come out several cents off.
void TimeStretcher::rotateBands(int32_t channel) {
    StretchBand* r = bandRecords + int64_t(channel) * bands;
    for (int32_t b = 0; b < bands; ++b) r[b].output = mul(r[b].output, bandTurns[b]);
}

// With the block one interval earlier at hand, the phase each band gained over
// the interval, less its centre's turn, places a steady partial exactly;
// the centroid stays when the answer lies outside the top band's lobe.
float TimeStretcher::peakFromPhase(int32_t top, float fallback) const {
    StretchComplex z{0, 0};
    for (int32_t c = 0; c < channels; ++c) {
        const StretchBand& r = bandRecords[int64_t(c) * bands + top];
        z = add(z, mul(r.input, conj(mul(r.previousInput, bandTurns[top]))));
    }
    if (norm(z) <= kFloor) return fallback;
    const float n = float(stft.fftSize);
    const float delta = (1.5f / n - 0.5f / n) * float(interval) * kTwoPi;
    const float offset = std::atan2(z.im, z.re) / delta;
    return std::fabs(offset) <= 1.5f ? float(top) + offset : fallback;
}

// The turn at a fractional band position x.
StretchComplex TimeStretcher::turnAt(float x) const {
    const float lo = std::floor(x);
    const int32_t i = int32_t(lo);
    const float f = x - lo;
    const float n = float(stft.fftSize);
    const float delta = (1.5f / n - 0.5f / n) * float(interval) * kTwoPi;
    if (i < 0 || i >= bands) {
        const float theta = (0.5f / n) * float(interval) * kTwoPi + x * delta;
        return {std::cos(theta), std::sin(theta)};
    }
    if (f == 0) return bandTurns[i];
    return mul(bandTurns[i], StretchComplex{std::cos(f * delta), std::sin(f * delta)});
}

void TimeStretcher::smoothBandEnergy(uint64_t pass, float smoothingBins) {
    if (pass == 0) {
        std::fill(energy, energy + bands, 0.0f);
        for (int32_t c = 0; c < channels; ++c) {
            StretchBand* r = bandRecords + int64_t(c) * bands;
            for (int32_t b = 0; b < bands; ++b) {
                r[b].energy = norm(r[b].input);
                energy[b] += r[b].energy;
            }
        }
        std::copy(energy, energy + bands, smoothedEnergy);
        smoothingCarry = 0;
        return;
    }
    const float a = 1.0f / (smoothingBins * 0.5f + 1.0f);
    float carry = smoothingCarry;
    for (int32_t b = bands - 1; b >= 0; --b) {
        carry = carry + (smoothedEnergy[b] - carry) * a;
        smoothedEnergy[b] = carry;
    }
    for (int32_t b = 0; b < bands; ++b) {
        carry = carry + (smoothedEnergy[b] - carry) * a;
        smoothedEnergy[b] = carry;
    }
    smoothingCarry = carry;
}

// Runs of bands above the smoothed energy; each gives its energy centroid.
void TimeStretcher::collectPeaks() {
    peakCount = 0;
    const float n = float(stft.fftSize);
    const float factor = frequencyFactor;
    int32_t b = 0;
    while (b < bands) {
        if (!(energy[b] > smoothedEnergy[b])) {
            ++b;
            continue;
        }
        float weighted = 0, total = 0;
        int32_t top = b;
        while (b < bands && energy[b] > smoothedEnergy[b]) {
            weighted += float(b) * energy[b];
            total += energy[b];
            if (energy[b] > energy[top]) top = b;
            ++b;
        }
        // The energy centroid leans toward the run's longer side by up to a
        // fifth of a band, which moves a shifted partial by several cents.
        float inputBin = weighted / total;
        if (progress.newSpectrum) inputBin = peakFromPhase(top, inputBin);
        peaks[peakCount++] = {inputBin, n * (factor * (inputBin + 0.5f) / n) - 0.5f};
        ++b;  // the band that ended the run
    }
}

void TimeStretcher::buildFrequencyMap() {
    if (peakCount == 0) {
        for (int32_t b = 0; b < bands; ++b) frequencyMap[b] = {float(b), 1.0f};
        return;
    }
    const SpectralPeak& first = peaks[0];
    const int32_t firstEnd = std::min<int32_t>(bands, int32_t(std::ceil(first.outputBin)));
    for (int32_t b = 0; b < firstEnd; ++b) frequencyMap[b] = {float(b) + first.inputBin - first.outputBin, 1.0f};
    for (uint32_t i = 0; i + 1 < peakCount; ++i) {
        const SpectralPeak& p = peaks[i];
        const SpectralPeak& q = peaks[i + 1];
        const int32_t from = std::max<int32_t>(0, int32_t(std::ceil(p.outputBin)));
        const int32_t to = std::min<int32_t>(bands, int32_t(std::ceil(q.outputBin)));
        // Each peak keeps its own shift across its lobe; a curve bending
        // away right beside the peak would pull the partial off its pitch.
        const float flat = std::min(kLobeBands, (q.outputBin - p.outputBin) * 0.25f);
        const float lo = p.outputBin + flat, hi = q.outputBin - flat;
        const float r = 1.0f / (hi - lo);
        const float shiftP = p.inputBin - p.outputBin;
        const float e = (q.inputBin - q.outputBin) - shiftP;
        for (int32_t b = from; b < to; ++b) {
            const float t = std::clamp((float(b) - lo) * r, 0.0f, 1.0f);
            frequencyMap[b] = {float(b) + shiftP + e * t * t * (3 - 2 * t), 1 + e * r * 6 * t * (1 - t)};
        }
    }
    const SpectralPeak& last = peaks[peakCount - 1];
    for (int32_t b = std::max<int32_t>(0, int32_t(last.outputBin)); b < bands; ++b) {
        frequencyMap[b] = {float(b) + last.inputBin - last.outputBin, 1.0f};
    }
}

void TimeStretcher::predictChannel(int32_t channel) {
    StretchBand* r = bandRecords + int64_t(channel) * bands;
    BandPrediction* pr = predictions + int64_t(channel) * bands;
    const int32_t count = bands;
    for (int32_t b = 0; b < bands; ++b) {
        const MapPoint m = frequencyMap[b];
        const float previous = pr[b].energy;
        pr[b].energy = std::max(m.gradient, 0.0f) * interpolate(m.inputBin, count, [&](int32_t i) { return r[i].energy; });
        pr[b].input = interpolate(m.inputBin, count, [&](int32_t i) { return r[i].input; });
        StretchComplex p = interpolate(m.inputBin, count, [&](int32_t i) { return r[i].previousInput; });
        if (progress.newSpectrum) p = mul(p, turnAt(m.inputBin));
        const StretchComplex twist = mul(pr[b].input, conj(p));
        const float d = std::max(previous, pr[b].energy) + kFloor;
        const StretchComplex o = mul(r[b].output, twist);
        r[b].output = {o.re / d, o.im / d};
    }
}

void TimeStretcher::predictChunk(uint32_t chunk) {
    const int32_t count = bands;
    const int32_t from = int32_t((uint64_t(chunk) * uint64_t(bands)) >> 3);
    const int32_t to = int32_t((uint64_t(chunk + 1) * uint64_t(bands)) >> 3);
    const float smoothingBins = float(stft.fftSize) / float(interval);
    const int32_t longStep = int32_t(std::round(smoothingBins));
    const float t = std::max(0.5f, progress.timeFactor);
    const bool randomise = t > 2;
    auto draw = [&]() {
        if (!randomise) return t;
        const uint32_t u = uint32_t(random());
        return float(u >> 8) * 0x1p-24f * (2 * t - 4) + (4 - t);
    };
    for (int32_t b = from; b < to; ++b) {
        int32_t m = 0;
        for (int32_t c = 1; c < channels; ++c) {
            if (predictions[int64_t(c) * bands + b].energy > predictions[int64_t(m) * bands + b].energy) m = c;
        }
        StretchBand* r = bandRecords + int64_t(m) * bands;
        const BandPrediction* pr = predictions + int64_t(m) * bands;
        auto inputAt = [&](float x) { return interpolate(x, count, [&](int32_t i) { return r[i].input; }); };
        StretchComplex phase{0, 0};
        if (b > 0) {
            const float td = draw();
            const StretchComplex down = inputAt(frequencyMap[b].inputBin - td);
            phase = mul(r[b - 1].output, mul(pr[b].input, conj(down)));
            if (b >= longStep) {
                const StretchComplex down2 = inputAt(frequencyMap[b].inputBin - float(longStep) * td);
                phase = add(phase, mul(r[b - longStep].output, mul(pr[b].input, conj(down2))));
            }
        }
        if (b < bands - 1) {
            const float tu = draw();
            const StretchComplex up = inputAt(frequencyMap[b + 1].inputBin - tu);
            phase = add(phase, mul(r[b + 1].output, conj(mul(pr[b + 1].input, conj(up)))));
            if (b < bands - longStep) {
                const StretchComplex up2 = inputAt(frequencyMap[b + longStep].inputBin - float(longStep) * tu);
                phase = add(phase, mul(r[b + longStep].output, conj(mul(pr[b + longStep].input, conj(up2)))));
            }
        }
        r[b].output = makeOutput(pr[b], phase);
        for (int32_t j = 0; j < channels; ++j) {
            if (j == m) continue;
            const BandPrediction& pj = predictions[int64_t(j) * bands + b];
            const StretchComplex twist = mul(pj.input, conj(pr[b].input));
            bandRecords[int64_t(j) * bands + b].output = makeOutput(pj, mul(r[b].output, twist));
        }
    }
}

}  // namespace kv
