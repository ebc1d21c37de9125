#include "core/audio/stretch/Stft.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/audio/stretch/StretchMemory.h"

namespace kv {

namespace {

constexpr float kProductFloor = 1e-30f;

// Modified Bessel function of order 0 by its power series.
double besselI0(double x) {
    double sum = 0, term = 1;
    double k = 0;
    do {
        k += 1;
        sum += term;
        term = term * x * x / (4 * k * k);
    } while (term > 1e-4);
    return sum;
}

}  // namespace

uint64_t Stft::fftSizeFor(uint64_t blockLength) {
    const uint64_t e = (((blockLength + 1) >> 1) + 1) >> 1;
    uint64_t l = 1;
    while (l < std::min<uint64_t>(e, 16)) l *= 2;
    while (8 * l < e) l *= 2;
    uint64_t m = (e + l - 1) / l;
    if (m == 7) m = 8;
    return 4 * l * m;
}

void Stft::configure(Allocator* a, uint64_t analysis, uint64_t synthesis, uint64_t blockLength,
                     uint64_t extraInputHistory) {
    free();
    allocator = allocatorOrDefault(a);
    analysisChannels = analysis;
    synthesisChannels = synthesis;
    block = blockLength;
    ringLength = block + extraInputHistory;
    fftSize = fftSizeFor(block);
    bands = fftSize / 2;
    fft.plan(allocator, fftSize);
    in.inputWrite = 0;
    in.ring = stretchFloats(allocator, analysisChannels * ringLength);
    out.outputRead = 0;
    out.ring = stretchFloats(allocator, synthesisChannels * block);
    out.products = stretchFloats(allocator, block);
    spectra = stretchFloats(allocator, std::max(analysisChannels, synthesisChannels) * bands * 2);
    analysisWindow = stretchFloats(allocator, block);
    synthesisWindow = stretchFloats(allocator, block);
    frame = stretchFloats(allocator, std::max(fftSize, block));
}

void Stft::free() {
    if (!allocator) return;
    fft.free();
    stretchFree(allocator, in.ring, analysisChannels * ringLength);
    stretchFree(allocator, out.ring, synthesisChannels * block);
    stretchFree(allocator, out.products, block);
    stretchFree(allocator, spectra, std::max(analysisChannels, synthesisChannels) * bands * 2);
    stretchFree(allocator, analysisWindow, block);
    stretchFree(allocator, synthesisWindow, block);
    stretchFree(allocator, frame, std::max(fftSize, block));
    *this = Stft{};
}

void Stft::setWindow(uint64_t hop) {
    interval = hop;
    const double r = double(block) / double(interval);
    double bandwidth = r + 8 / ((r + 3) * (r + 3)) + 0.25 * std::max(0.0, 3 - r);
    bandwidth = std::max(2.0, bandwidth);
    const double beta = M_PI * std::sqrt(bandwidth * bandwidth * 0.25 - 1);
    const double scale = besselI0(beta);
    for (uint64_t i = 0; i < block; ++i) {
        const double t = double(2 * i + (block % 2)) / double(block) - 1;
        synthesisWindow[i] = float(besselI0(beta * std::sqrt(std::max(0.0, 1 - t * t))) / scale);
    }
    // Squares summing to 1 along every comb of step interval.
    for (uint64_t p = 0; p < std::min(interval, block); ++p) {
        double s = 0;
        for (uint64_t i = p; i < block; i += interval) s += double(synthesisWindow[i]) * synthesisWindow[i];
        const double g = 1 / std::sqrt(s);
        for (uint64_t i = p; i < block; i += interval) synthesisWindow[i] = float(synthesisWindow[i] * g);
    }
    std::memcpy(analysisWindow, synthesisWindow, block * sizeof(float));
    analysisOffset = synthesisOffset = block >> 1;
    for (uint64_t i = 0; i < block; ++i) {
        if (analysisWindow[i] > analysisWindow[analysisOffset]) analysisOffset = i;
        if (synthesisWindow[i] > synthesisWindow[synthesisOffset]) synthesisOffset = i;
    }
}

void Stft::addWindowProducts() {
    const int64_t d = int64_t(synthesisOffset) - int64_t(analysisOffset);
    const int64_t from = std::max<int64_t>(0, d);
    const int64_t to = std::min<int64_t>(int64_t(block), int64_t(block) + d);
    const float n = float(fftSize);
    for (int64_t k = from; k < to; ++k) {
        out.products[(out.outputRead + uint64_t(k)) % block] += analysisWindow[k - d] * synthesisWindow[k] * n;
    }
}

void Stft::reset(float productWeight) {
    in.inputWrite = block;
    out.outputRead = 0;
    std::memset(in.ring, 0, analysisChannels * ringLength * sizeof(float));
    std::memset(out.ring, 0, synthesisChannels * block * sizeof(float));
    std::memset(spectra, 0, std::max(analysisChannels, synthesisChannels) * bands * 2 * sizeof(float));
    std::memset(out.products, 0, block * sizeof(float));
    addWindowProducts();
    // As if blocks had started at 0, -interval, -2 interval ... already.
    for (int64_t i = int64_t(block) - int64_t(interval) - 1; i >= 0; --i) {
        out.products[i] += out.products[i + int64_t(interval)];
    }
    for (uint64_t i = 0; i < block; ++i) out.products[i] = out.products[i] * productWeight + kProductFloor;
    advanceOutput(interval);
}

void Stft::writeInput(uint64_t channel, const float* samples, uint64_t n) {
    float* ring = in.ring + channel * ringLength;
    uint64_t p = in.inputWrite;
    for (uint64_t i = 0; i < n; ++i) {
        ring[p] = samples[i];
        if (++p == ringLength) p = 0;
    }
}

void Stft::advanceInput(uint64_t n) { in.inputWrite = (in.inputWrite + n) % ringLength; }

void Stft::analyseChannel(uint64_t channel, uint64_t samplesInPast) {
    const uint64_t start = (2 * ringLength + in.inputWrite - samplesInPast - block) % ringLength;
    const float* ring = in.ring + channel * ringLength;
    const uint64_t n = fftSize;
    uint64_t p = start;
    for (uint64_t j = 0; j < block; ++j) {
        const float v = analysisWindow[j] * ring[p];
        if (++p == ringLength) p = 0;
        // Centred on the window's peak; what comes before it wraps, negated.
        if (j < analysisOffset) {
            frame[n - analysisOffset + j] = -v;
        } else {
            frame[j - analysisOffset] = v;
        }
    }
    for (uint64_t j = block - analysisOffset; j < n - analysisOffset; ++j) frame[j] = 0;
    fft.forward(frame, spectra + channel * bands * 2);
}

void Stft::synthesiseChannel(uint64_t channel) {
    if (channel == 0) addWindowProducts();
    fft.inverse(spectra + channel * bands * 2, frame);
    const uint64_t n = fftSize;
    float* ring = out.ring + channel * block;
    uint64_t p = out.outputRead;
    for (uint64_t j = 0; j < block; ++j) {
        if (j < synthesisOffset) {
            ring[p] -= frame[n - synthesisOffset + j] * synthesisWindow[j];
        } else {
            ring[p] += frame[j - synthesisOffset] * synthesisWindow[j];
        }
        if (++p == block) p = 0;
    }
}

void Stft::advanceOutput(uint64_t n) {
    uint64_t p = out.outputRead;
    for (uint64_t i = 0; i < n; ++i) {
        for (uint64_t c = 0; c < synthesisChannels; ++c) out.ring[c * block + p] = 0;
        out.products[p] = kProductFloor;
        if (++p == block) p = 0;
    }
    out.outputRead = p;
}

}  // namespace kv
