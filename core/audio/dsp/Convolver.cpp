#include "core/audio/dsp/Convolver.h"

#include <algorithm>
#include <cstring>

#include "core/audio/dsp/ConvolverKernels.h"
#include "core/audio/dsp/RealFft.h"
#include "core/audio/dsp/Vectors.h"
#include "core/base/Check.h"

namespace kv {

namespace {

constexpr uint32_t kHead = Convolver::kHead;
constexpr uint32_t kPoints = 2 * kHead;  // the partitions' transform
// The transform's points, then the sum and the three next blocks' partial sums.
constexpr uint32_t kWork = kPoints + 4 * Convolver::kSpectrum;
constexpr uint32_t kTailWork = 2 * TailConvolver::kBlock;

float* allocFloats(Allocator* a, uint64_t count) {
    auto* p = static_cast<float*>(a->alloc(a->user, count * sizeof(float), 64));
    if (p) std::memset(p, 0, count * sizeof(float));
    return p;
}

void freeFloats(Allocator* a, float*& p, uint64_t count) {
    if (p) a->free(a->user, p, count * sizeof(float));
    p = nullptr;
}

const ConvolverKernels& kernels() { return wideVectors() ? convolverKernelsWide() : convolverKernelsNarrow(); }

}  // namespace

// ---- Tail ----

bool TailConvolver::init(Allocator* a, const float* response, uint32_t count, uint32_t from) {
    KV_CHECK_MSG(from % kBlock == 0 && from >= 2 * kBlock, "from % kBlock == 0 && from >= 2 * kBlock");
    std::memset(this, 0, sizeof *this);
    allocator = allocatorOrDefault(a);
    if (from >= count) return false;
    firstPartition = from / kBlock;
    partitions = (count - from + kBlock - 1) / kBlock;
    ringSize = firstPartition + partitions;
    if (!fft.init(allocator, 2 * kBlock) || !half.init(allocator, kBlock)) {
        free();
        return false;
    }
    spectra = allocFloats(allocator, uint64_t(partitions) * kSpectrum);
    ring = allocFloats(allocator, uint64_t(ringSize) * kSpectrum);
    work = allocFloats(allocator, kTailWork);
    accumulator = allocFloats(allocator, 8 * kSpectrum);
    history = allocFloats(allocator, 2 * kBlock);
    output = allocFloats(allocator, kBlock);
    if (!spectra || !ring || !work || !accumulator || !history || !output) {
        free();
        return false;
    }
    for (uint32_t i = 0; i < partitions; ++i) {
        std::memset(history, 0, 2 * kBlock * sizeof(float));
        for (uint32_t j = 0; j < kBlock; ++j) {
            uint64_t at = uint64_t(from) + uint64_t(i) * kBlock + j;
            if (at < count) history[j] = response[at];
        }
        realForward(half, fft, history, work, spectra + 16 * uint64_t(i), partitions);
    }
    std::memset(history, 0, 2 * kBlock * sizeof(float));
    return true;
}

void TailConvolver::process(const float* dry, float* out, uint32_t n) {
    const ConvolverKernels& k = kernels();
    while (n > 0) {
        const uint32_t piece = std::min(n, kBlock - fill);
        for (uint32_t i = 0; i < piece; ++i) {
            out[i] += output[fill + i];
            history[kBlock + fill + i] = dry[i];
        }
        fill += piece;
        // A window's sums are due when its last block is complete: the outputs
        // of the next `window` blocks. The one for block (window start + window
        // + i) takes partition p from the input of (p + firstPartition) blocks
        // before it, so with the tail starting eight or more blocks in, four
        // blocks' sums can be made together from inputs already transformed.
        // Blocks of bins are taken in proportion to the samples collected,
        // each over all partitions.
        const uint32_t window = firstPartition >= 8 ? 4 : 1;
        const uint32_t collected = windowBlock * kBlock + fill;
        const uint32_t target = uint32_t(uint64_t(collected) * kBinBlocks / (window * kBlock));
        if (accumulated < target) {
            float* sums[4];
            for (uint32_t i = 0; i < 4; ++i) sums[i] = accumulator + uint64_t(4 * summing + i) * kSpectrum;
            // Partition 0 of the first sum takes the input `back` blocks before
            // the newest (older inputs lie at higher slots).
            const uint32_t back = window == 4 ? windowBlock + firstPartition - 8 : firstPartition - 2;
            const uint32_t start = (newest + back) % ringSize;
            if (window == 4)
                k.multiplySum4(sums, spectra, partitions, ring, ringSize, start, ringSize, partitions, 0, accumulated, target,
                               false);
            else
                k.multiplySum(sums[0], spectra, partitions, ring, ringSize, start, ringSize, partitions, accumulated, target,
                              false);
            accumulated = target;
        }
        if (fill == kBlock) {
            // This block's output: the first sum of the set just finished, or the
            // next one of the set playing.
            const bool last = windowBlock + 1 == window;
            const float* sum = last ? accumulator + uint64_t(4 * summing) * kSpectrum
                                    : accumulator + uint64_t(4 * (summing ^ 1) + windowBlock + 1) * kSpectrum;
            realInverse(half, fft, sum, work);
            const float scale = 1.0f / float(2 * kBlock);
            for (uint32_t i = 0; i < kBlock; ++i) output[i] = work[kBlock + i] * scale;
            newest = (newest + ringSize - 1) % ringSize;
            realForward(half, fft, history, work, ring + 16 * uint64_t(newest), ringSize);
            std::memcpy(history, history + kBlock, kBlock * sizeof(float));
            fill = 0;
            if (last) {
                summing ^= 1;
                accumulated = 0;
                windowBlock = 0;
            } else {
                ++windowBlock;
            }
        }
        dry += piece;
        out += piece;
        n -= piece;
    }
}

void TailConvolver::free() {
    if (!allocator) return;
    freeFloats(allocator, spectra, uint64_t(partitions) * kSpectrum);
    freeFloats(allocator, ring, uint64_t(ringSize) * kSpectrum);
    freeFloats(allocator, work, kTailWork);
    freeFloats(allocator, accumulator, 8 * kSpectrum);
    freeFloats(allocator, history, 2 * kBlock);
    freeFloats(allocator, output, kBlock);
    fft.free();
    half.free();
}

// ---- Head and partitions ----

bool Convolver::init(Allocator* a, uint32_t responseLength) {
    std::memset(this, 0, sizeof *this);
    allocator = allocatorOrDefault(a);
    partitions = responseLength > kHead ? std::min(responseLength - 1, kTailFrom - 1) / kHead : 0;
    if (partitions == 0) return true;
    if (!fft.init(allocator, kPoints) || !half.init(allocator, kHead)) return false;
    spectra = allocFloats(allocator, uint64_t(partitions) * kSpectrum);
    ring = allocFloats(allocator, uint64_t(partitions) * kSpectrum);
    work = allocFloats(allocator, kWork);
    window = allocFloats(allocator, kPoints);
    output = allocFloats(allocator, kHead);
    return spectra && ring && work && window && output;
}

void Convolver::setImpulse(const float* response, uint32_t count) {
    count = std::min(count, partitions * kHead + kHead);
    length = count;
    for (uint32_t k = 0; k < kHead; ++k) headTaps[kHead - 1 - k] = k < count ? response[k] : 0.0f;
    partitionsUsed = count > kHead ? (count - 1) / kHead : 0;
    float samples[kPoints];
    for (uint32_t i = 0; i < partitionsUsed; ++i) {
        std::memset(samples, 0, sizeof samples);
        for (uint32_t j = 0; j < kHead; ++j) {
            uint32_t at = kHead * (i + 1) + j;
            if (at < count) samples[j] = response[at];
        }
        realForward(half, fft, samples, work, spectra + 16 * uint64_t(i), partitions);
    }
}

bool Convolver::initWithImpulse(Allocator* a, const float* response, uint32_t count) {
    if (!init(a, count)) return false;
    setImpulse(response, count);
    if (count <= kTailFrom) return true;
    tail = static_cast<TailConvolver*>(allocator->alloc(allocator->user, sizeof(TailConvolver), alignof(TailConvolver)));
    if (!tail) return false;
    if (!tail->init(allocator, response, count, kTailFrom)) {
        allocator->free(allocator->user, tail, sizeof(TailConvolver));
        tail = nullptr;
        return false;
    }
    return true;
}

namespace {

// The partitions' output for the next block, from the window just completed.
// Every fourth block one sweep over the partitions makes its own sum and the
// older partitions' part of the next three blocks' sums, so each spectrum is
// read once for four blocks; those blocks then add their newest partitions.
void partitionBlock(Convolver& c, const ConvolverKernels& k) {
    constexpr uint32_t kSpectrum = Convolver::kSpectrum;
    c.newest = (c.newest + c.partitions - 1) % c.partitions;  // older inputs lie at higher slots
    realForward(c.half, c.fft, c.window, c.work, c.ring + 16 * uint64_t(c.newest), c.partitions);
    float* sums = c.work + kPoints;  // this block's, then the next three blocks' partial ones
    const uint32_t phase = c.phase, used = c.partitionsUsed;
    float* sum = sums + phase * kSpectrum;
    if (phase == 0) {
        // Sum i takes partition j from the input i - j blocks after the newest
        // (the first three spectra, of inputs still to come, are left out).
        float* four[4] = {sums, sums + kSpectrum, sums + 2 * kSpectrum, sums + 3 * kSpectrum};
        const uint32_t start = (c.newest + 3 * c.partitions - 3) % c.partitions;
        k.multiplySum4(four, c.spectra, c.partitions, c.ring, c.partitions, start, c.partitions, used, 3, 0,
                       Convolver::kBinBlocks, false);
    } else {
        k.multiplySum(sum, c.spectra, c.partitions, c.ring, c.partitions, c.newest, c.partitions, std::min(phase, used), 0,
                      Convolver::kBinBlocks, true);
    }
    c.phase = (phase + 1) % 4;
    realInverse(c.half, c.fft, sum, c.work);
    const float scale = 1.0f / float(kPoints);
    for (uint32_t i = 0; i < kHead; ++i) c.output[i] = c.work[kHead + i] * scale;
    std::memcpy(c.window, c.window + kHead, kHead * sizeof(float));
}

// The head and partitions over n samples, at most kHead at a time. Never
// allocates, locks or waits.
void headAndPartitions(Convolver& c, float* samples, uint32_t n) {
    const ConvolverKernels& k = kernels();
    // The 127 inputs before the chunk, the chunk, and room for the last lane.
    float line[2 * kHead + 8];
    float head[kHead];
    while (n > 0) {
        const uint32_t chunk = std::min(n, kHead);
        std::memcpy(line, c.headHistory + c.headPosition + 1, (kHead - 1) * sizeof(float));
        std::memcpy(line + kHead - 1, samples, chunk * sizeof(float));
        std::memset(line + kHead - 1 + chunk, 0, (kHead + 9 - chunk) * sizeof(float));
        k.head(c.headTaps, line, head, chunk);
        uint32_t p = c.headPosition;
        for (uint32_t i = 0; i < chunk; ++i, p = (p + 1) & (kHead - 1)) {
            c.headHistory[p] = samples[i];
            c.headHistory[p + kHead] = samples[i];
        }
        c.headPosition = p;
        if (c.partitions == 0) {
            std::memcpy(samples, head, chunk * sizeof(float));
        } else {
            // Up to each block boundary: the input into the window, the
            // partitions' output of the block before added to the head's.
            for (uint32_t i = 0; i < chunk;) {
                const uint32_t at = c.blockPosition, piece = std::min(chunk - i, kHead - at);
                std::memcpy(c.window + kHead + at, samples + i, piece * sizeof(float));
                const float* partitioned = c.output + at;
                for (uint32_t t = 0; t < piece; ++t) samples[i + t] = head[i + t] + partitioned[t];
                i += piece;
                c.blockPosition = at + piece;
                if (c.blockPosition == kHead) {
                    c.blockPosition = 0;
                    partitionBlock(c, k);
                }
            }
        }
        samples += chunk;
        n -= chunk;
    }
}

}  // namespace

void Convolver::process(float* samples, uint32_t n) {
    if (!tail) {
        headAndPartitions(*this, samples, n);
        return;
    }
    float dry[kHead];
    while (n > 0) {
        const uint32_t chunk = std::min(n, kHead);
        std::memcpy(dry, samples, chunk * sizeof(float));
        headAndPartitions(*this, samples, chunk);
        tail->process(dry, samples, chunk);
        samples += chunk;
        n -= chunk;
    }
}

void Convolver::reset() {
    std::memset(headHistory, 0, sizeof headHistory);
    headPosition = 0;
    blockPosition = 0;
    newest = 0;
    phase = 0;
    if (partitions) {
        std::memset(ring, 0, uint64_t(partitions) * kSpectrum * sizeof(float));
        std::memset(work, 0, kWork * sizeof(float));
        std::memset(window, 0, kPoints * sizeof(float));
        std::memset(output, 0, kHead * sizeof(float));
    }
    if (tail) {
        TailConvolver& t = *tail;
        std::memset(t.ring, 0, uint64_t(t.ringSize) * TailConvolver::kSpectrum * sizeof(float));
        std::memset(t.accumulator, 0, 8 * TailConvolver::kSpectrum * sizeof(float));
        std::memset(t.history, 0, 2 * TailConvolver::kBlock * sizeof(float));
        std::memset(t.output, 0, TailConvolver::kBlock * sizeof(float));
        t.newest = 0;
        t.fill = 0;
        t.accumulated = 0;
        t.windowBlock = 0;
        t.summing = 0;
    }
}

void Convolver::free() {
    if (!allocator) return;
    if (tail) {
        tail->free();
        allocator->free(allocator->user, tail, sizeof(TailConvolver));
        tail = nullptr;
    }
    if (partitions) {
        freeFloats(allocator, spectra, uint64_t(partitions) * kSpectrum);
        freeFloats(allocator, ring, uint64_t(partitions) * kSpectrum);
        freeFloats(allocator, work, kWork);
        freeFloats(allocator, window, kPoints);
        freeFloats(allocator, output, kHead);
        fft.free();
        half.free();
    }
}

}  // namespace kv
