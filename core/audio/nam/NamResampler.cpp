#include "core/audio/nam/NamResampler.h"

#include <cmath>
#include <cstring>

#include "core/audio/nam/NamNetwork.h"

namespace kv {
namespace {

uint32_t ringSizeFor(uint64_t n) {
    uint32_t size = 64;
    while (size < n) size <<= 1;
    return size;
}

float* allocFloats(Allocator* a, uint64_t n) {
    void* p = a->alloc(a->user, sizeof(float) * n, 16);
    if (p) std::memset(p, 0, sizeof(float) * n);
    return static_cast<float*>(p);
}

// One output of a conversion: input samples around `time` (in input
// samples), weighted by the kernel at the cut-off, normalised by the weights'
// sum. Samples before the stream began are silence.
float convert(const NamResampler& r, const float* ring, uint32_t mask, double time, double cut, int32_t width) {
    const int64_t centre = int64_t(std::floor(time));
    double sum = 0, weights = 0;
    const double scale = cut * NamResampler::kTableSteps;
    const int32_t last = NamResampler::kZeros * NamResampler::kTableSteps;
    for (int64_t i = centre - width + 1; i <= centre + width; ++i) {
        const double u = std::fabs(time - double(i)) * scale;
        const int32_t k = int32_t(u);
        if (k >= last) continue;
        const double frac = u - k;
        const double w = r.kernel[k] + (r.kernel[k + 1] - r.kernel[k]) * frac;
        weights += w;
        if (i >= 0) sum += w * ring[uint64_t(i) & mask];
    }
    return weights != 0 ? float(sum / weights) : 0.0f;
}

}  // namespace

bool NamResampler::init(Allocator* a, double engineRate, double modelRate, uint32_t block) {
    std::memset(this, 0, sizeof(*this));
    allocator = allocatorOrDefault(a);
    ratio = engineRate / modelRate;
    blockSize = block;
    // A little below the lower Nyquist frequency, so the transition band stays out of the audio.
    cutUp = 0.9 * std::fmin(1.0, modelRate / engineRate);
    cutDown = 0.9 * std::fmin(1.0, engineRate / modelRate);
    widthUp = int32_t(std::ceil(kZeros / cutUp));
    widthDown = int32_t(std::ceil(kZeros / cutDown));
    // Enough delay that every input a kernel reads has arrived.
    delayUp = widthUp + 1;
    delayDown = widthDown + 2;
    latency = uint32_t(std::lround(delayUp + delayDown * ratio));
    maxModelFrames = uint32_t(std::ceil(modelRate * block / engineRate)) + 16;
    engineMask = ringSizeFor(uint64_t(block) + 2 * widthUp + 8) * 2 - 1;
    modelMask = ringSizeFor(uint64_t(maxModelFrames) + 2 * widthDown + 8) * 2 - 1;
    kernel = allocFloats(allocator, kZeros * kTableSteps + 2);
    engineRing = allocFloats(allocator, engineMask + 1);
    modelRing = allocFloats(allocator, modelMask + 1);
    modelIn = allocFloats(allocator, maxModelFrames);
    modelOut = allocFloats(allocator, maxModelFrames);
    if (!kernel || !engineRing || !modelRing || !modelIn || !modelOut) {
        free();
        return false;
    }
    // sinc(u) under a Blackman window reaching zero at kZeros crossings.
    for (int32_t k = 0; k <= kZeros * kTableSteps; ++k) {
        const double u = double(k) / kTableSteps;
        const double x = M_PI * u;
        const double sinc = k == 0 ? 1.0 : std::sin(x) / x;
        const double p = M_PI * (u / kZeros + 1.0);
        const double window = 0.42 - 0.5 * std::cos(p) + 0.08 * std::cos(2 * p);
        kernel[k] = float(sinc * window);
    }
    kernel[kZeros * kTableSteps + 1] = 0;
    return true;
}

bool NamResampler::process(NamNet* net, float* samples, uint32_t frames) {
    if (frames > blockSize) frames = blockSize;
    for (uint32_t i = 0; i < frames; ++i) engineRing[(engineCount + i) & engineMask] = samples[i];
    engineCount += frames;
    // Model samples whose kernels have all their input by now.
    uint32_t made = 0;
    while (made < maxModelFrames) {
        const double t = double(modelCount + made) * ratio - delayUp;
        if (int64_t(std::floor(t)) + widthUp > int64_t(engineCount) - 1) break;
        modelIn[made++] = convert(*this, engineRing, engineMask, t, cutUp, widthUp);
    }
    bool ok = namNetProcess(net, modelIn, modelOut, made);
    if (!ok) std::memset(modelOut, 0, sizeof(float) * made);
    for (uint32_t i = 0; i < made; ++i) modelRing[(modelCount + i) & modelMask] = modelOut[i];
    modelCount += made;
    for (uint32_t i = 0; i < frames; ++i) {
        const double s = double(outCount + i) / ratio - delayDown;
        samples[i] = convert(*this, modelRing, modelMask, s, cutDown, widthDown);
    }
    outCount += frames;
    if (!ok) std::memset(samples, 0, sizeof(float) * frames);
    return ok;
}

void NamResampler::free() {
    if (!allocator) return;
    auto release = [&](float*& p, uint64_t n) {
        if (p) allocator->free(allocator->user, p, sizeof(float) * n);
        p = nullptr;
    };
    release(kernel, kZeros * kTableSteps + 2);
    release(engineRing, uint64_t(engineMask) + 1);
    release(modelRing, uint64_t(modelMask) + 1);
    release(modelIn, maxModelFrames);
    release(modelOut, maxModelFrames);
}

}  // namespace kv
