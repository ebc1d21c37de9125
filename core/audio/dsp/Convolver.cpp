#include "core/audio/dsp/Convolver.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/audio/dsp/Vectors.h"
#include "core/base/Check.h"

namespace kv {

namespace {

constexpr uint32_t kHead = Convolver::kHead;
constexpr uint32_t kPoints = 2 * kHead;  // the partitions' transform

float* allocFloats(Allocator* a, uint64_t count) {
    auto* p = static_cast<float*>(a->alloc(a->user, count * sizeof(float), 16));
    if (p) std::memset(p, 0, count * sizeof(float));
    return p;
}

void freeFloats(Allocator* a, float*& p, uint64_t count) {
    if (p) a->free(a->user, p, count * sizeof(float));
    p = nullptr;
}

constexpr uint32_t kGroup = 8;

#if defined(__GNUC__) && defined(__x86_64__)
#define KV_CONVOLVER_AVX 1
// Four bins at once where the processor has AVX; per bin the same products
// and sums as the two-wide path below, so both give the same bits.
__attribute__((target("avx"))) uint32_t multiplyAddGroupAvx(float* acc, const float* const* a, const float* const* b,
                                                            uint32_t count, uint32_t bins) {
    const __m256 flip = _mm256_set_ps(0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f);
    uint32_t k = 0;
    for (; k + 4 <= bins; k += 4) {
        __m256 re = _mm256_setzero_ps(), im = _mm256_setzero_ps();
        for (uint32_t j = 0; j < count; ++j) {
            const __m256 av = _mm256_loadu_ps(a[j] + 2 * k);
            const __m256 bv = _mm256_loadu_ps(b[j] + 2 * k);
            re = _mm256_add_ps(re, _mm256_mul_ps(av, _mm256_moveldup_ps(bv)));
            im = _mm256_add_ps(im, _mm256_mul_ps(av, _mm256_movehdup_ps(bv)));
        }
        const __m256 cross = _mm256_xor_ps(_mm256_permute_ps(im, _MM_SHUFFLE(2, 3, 0, 1)), flip);
        _mm256_storeu_ps(acc + 2 * k, _mm256_add_ps(_mm256_loadu_ps(acc + 2 * k), _mm256_add_ps(re, cross)));
    }
    return k;
}

#endif

// acc += the sum over j < count (at most kGroup) of a[j] x b[j], over `bins`
// complex values; the sum stays in registers across the group.
void multiplyAddGroup(float* acc, const float* const* a, const float* const* b, uint32_t count, uint32_t bins) {
    uint32_t k = 0;
#if defined(KV_CONVOLVER_AVX)
    if (wideVectors()) k = multiplyAddGroupAvx(acc, a, b, count, bins);
#endif
#if defined(__SSE2__)
    // Two bins at once: a x b = a * (br, br) + (ai, ar) * (-bi, bi).
    const __m128 flip = _mm_set_ps(0.0f, -0.0f, 0.0f, -0.0f);
    for (; k + 2 <= bins; k += 2) {
        __m128 re = _mm_setzero_ps(), im = _mm_setzero_ps();
        for (uint32_t j = 0; j < count; ++j) {
            const __m128 av = _mm_loadu_ps(a[j] + 2 * k);
            const __m128 bv = _mm_loadu_ps(b[j] + 2 * k);
            const __m128 bre = _mm_shuffle_ps(bv, bv, _MM_SHUFFLE(2, 2, 0, 0));
            const __m128 bim = _mm_shuffle_ps(bv, bv, _MM_SHUFFLE(3, 3, 1, 1));
            re = _mm_add_ps(re, _mm_mul_ps(av, bre));
            im = _mm_add_ps(im, _mm_mul_ps(av, bim));
        }
        // im holds (ar bi, ai bi): swapped and sign-flipped it is (-ai bi, ar bi).
        const __m128 cross = _mm_xor_ps(_mm_shuffle_ps(im, im, _MM_SHUFFLE(2, 3, 0, 1)), flip);
        _mm_storeu_ps(acc + 2 * k, _mm_add_ps(_mm_loadu_ps(acc + 2 * k), _mm_add_ps(re, cross)));
    }
#endif
    for (; k < bins; ++k) {
        float sr = 0, si = 0;
        for (uint32_t j = 0; j < count; ++j) {
            const float ar = a[j][2 * k], ai = a[j][2 * k + 1], br = b[j][2 * k], bi = b[j][2 * k + 1];
            sr += ar * br - ai * bi;
            si += ar * bi + ai * br;
        }
        acc[2 * k] += sr;
        acc[2 * k + 1] += si;
    }
}

#if defined(KV_CONVOLVER_AVX)
// The head with eight lanes a step; its sixteen partial sums are added in the
// same order as the four-wide path's, so both give the same bits.
__attribute__((target("avx"))) float dotHeadAvx(const float* taps, const float* history) {
    __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps();
    for (uint32_t j = 0; j < kHead; j += 16) {
        a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_loadu_ps(taps + j), _mm256_loadu_ps(history + j)));
        b = _mm256_add_ps(b, _mm256_mul_ps(_mm256_loadu_ps(taps + j + 8), _mm256_loadu_ps(history + j + 8)));
    }
    const __m128 s01 = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    const __m128 s23 = _mm_add_ps(_mm256_castps256_ps128(b), _mm256_extractf128_ps(b, 1));
    float lanes[4];
    _mm_storeu_ps(lanes, _mm_add_ps(s01, s23));
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}
#endif

// The head's 128 products, summed in independent lanes.
float dotHead(const float* taps, const float* history) {
#if defined(KV_CONVOLVER_AVX)
    if (wideVectors()) return dotHeadAvx(taps, history);
#endif
#if defined(__SSE2__)
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps(), s3 = _mm_setzero_ps();
    for (uint32_t j = 0; j < kHead; j += 16) {
        s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_loadu_ps(taps + j), _mm_loadu_ps(history + j)));
        s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_loadu_ps(taps + j + 4), _mm_loadu_ps(history + j + 4)));
        s2 = _mm_add_ps(s2, _mm_mul_ps(_mm_loadu_ps(taps + j + 8), _mm_loadu_ps(history + j + 8)));
        s3 = _mm_add_ps(s3, _mm_mul_ps(_mm_loadu_ps(taps + j + 12), _mm_loadu_ps(history + j + 12)));
    }
    const __m128 s = _mm_add_ps(_mm_add_ps(s0, s1), _mm_add_ps(s2, s3));
    float lanes[4];
    _mm_storeu_ps(lanes, s);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
#else
    float y = 0.0f;
    for (uint32_t j = 0; j < kHead; ++j) y += taps[j] * history[j];
    return y;
#endif
}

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
    if (!fft.init(allocator, 2 * kBlock)) {
        free();
        return false;
    }
    spectra = allocFloats(allocator, uint64_t(partitions) * kBins * 2);
    ring = allocFloats(allocator, uint64_t(ringSize) * kBins * 2);
    work = allocFloats(allocator, 4 * kBlock);
    accumulator = allocFloats(allocator, 2 * kBins);
    history = allocFloats(allocator, 2 * kBlock);
    output = allocFloats(allocator, kBlock);
    if (!spectra || !ring || !work || !accumulator || !history || !output) {
        free();
        return false;
    }
    for (uint32_t i = 0; i < partitions; ++i) {
        std::memset(work, 0, 4 * kBlock * sizeof(float));
        for (uint32_t j = 0; j < kBlock; ++j) {
            uint64_t at = uint64_t(from) + uint64_t(i) * kBlock + j;
            if (at < count) work[2 * j] = response[at];
        }
        fft.forward(work);
        std::memcpy(spectra + uint64_t(i) * kBins * 2, work, kBins * 2 * sizeof(float));
    }
    return true;
}

void TailConvolver::process(const float* dry, float* out, uint32_t n) {
    while (n > 0) {
        const uint32_t piece = std::min(n, kBlock - fill);
        for (uint32_t i = 0; i < piece; ++i) {
            out[i] += output[fill + i];
            history[kBlock + fill + i] = dry[i];
        }
        fill += piece;
        const uint32_t target = fill == kBlock ? partitions : uint32_t(uint64_t(fill) * partitions / kBlock);
        while (accumulated < target) {
            const float* a[kGroup];
            const float* b[kGroup];
            uint32_t count = 0;
            for (; count < kGroup && accumulated < target; ++count, ++accumulated) {
                const uint32_t p = accumulated;
                const uint32_t back = (p + firstPartition - 2) % ringSize;
                const uint32_t slot = (ringSize + newest - back) % ringSize;
                a[count] = spectra + uint64_t(p) * kBins * 2;
                b[count] = ring + uint64_t(slot) * kBins * 2;
            }
            multiplyAddGroup(accumulator, a, b, count, kBins);
        }
        if (fill == kBlock) {
            // The real signal's spectrum: the upper bins mirror the lower ones.
            std::memcpy(work, accumulator, kBins * 2 * sizeof(float));
            for (uint32_t b = kBins; b < 2 * kBlock; ++b) {
                work[2 * b] = accumulator[2 * (2 * kBlock - b)];
                work[2 * b + 1] = -accumulator[2 * (2 * kBlock - b) + 1];
            }
            fft.inverse(work);
            const float scale = 1.0f / float(2 * kBlock);
            for (uint32_t k = 0; k < kBlock; ++k) output[k] = work[2 * (kBlock + k)] * scale;
            std::memset(accumulator, 0, kBins * 2 * sizeof(float));
            accumulated = 0;
            for (uint32_t j = 0; j < 2 * kBlock; ++j) {
                work[2 * j] = history[j];
                work[2 * j + 1] = 0.0f;
            }
            fft.forward(work);
            newest = (newest + 1) % ringSize;
            std::memcpy(ring + uint64_t(newest) * kBins * 2, work, kBins * 2 * sizeof(float));
            std::memcpy(history, history + kBlock, kBlock * sizeof(float));
            fill = 0;
        }
        dry += piece;
        out += piece;
        n -= piece;
    }
}

void TailConvolver::free() {
    if (!allocator) return;
    freeFloats(allocator, spectra, uint64_t(partitions) * kBins * 2);
    freeFloats(allocator, ring, uint64_t(ringSize) * kBins * 2);
    freeFloats(allocator, work, 4 * kBlock);
    freeFloats(allocator, accumulator, 2 * kBins);
    freeFloats(allocator, history, 2 * kBlock);
    freeFloats(allocator, output, kBlock);
    fft.free();
}

// ---- Head and partitions ----

bool Convolver::init(Allocator* a, uint32_t responseLength) {
    std::memset(this, 0, sizeof *this);
    allocator = allocatorOrDefault(a);
    partitions = responseLength > kHead ? std::min(responseLength - 1, kTailFrom - 1) / kHead : 0;
    if (partitions == 0) return true;
    if (!fft.init(allocator, kPoints)) return false;
    spectra = allocFloats(allocator, uint64_t(partitions) * kPoints * 2);
    ring = allocFloats(allocator, uint64_t(partitions) * kPoints * 2);
    work = allocFloats(allocator, kPoints * 2);
    window = allocFloats(allocator, kPoints);
    output = allocFloats(allocator, kHead);
    return spectra && ring && work && window && output;
}

void Convolver::setImpulse(const float* response, uint32_t count) {
    count = std::min(count, partitions * kHead + kHead);
    length = count;
    for (uint32_t k = 0; k < kHead; ++k) headTaps[kHead - 1 - k] = k < count ? response[k] : 0.0f;
    partitionsUsed = count > kHead ? (count - 1) / kHead : 0;
    for (uint32_t i = 0; i < partitionsUsed; ++i) {
        float* spectrum = spectra + uint64_t(i) * kPoints * 2;
        std::memset(spectrum, 0, kPoints * 2 * sizeof(float));
        for (uint32_t j = 0; j < kHead; ++j) {
            uint32_t at = kHead * (i + 1) + j;
            if (at < count) spectrum[2 * j] = response[at];
        }
        fft.forward(spectrum);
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

// The head and partitions over n samples. Never allocates, locks or waits.
void headAndPartitions(Convolver& c, float* samples, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const float x = samples[i];
        const uint32_t p = c.headPosition;
        c.headHistory[p] = x;
        c.headHistory[p + kHead] = x;
        const float y = dotHead(c.headTaps, c.headHistory + p + 1);
        c.headPosition = (p + 1) & (kHead - 1);
        if (c.partitions == 0) {
            samples[i] = y;
            continue;
        }
        samples[i] = y + c.output[c.blockPosition];
        c.window[kHead + c.blockPosition] = x;
        if (++c.blockPosition < kHead) continue;
        c.blockPosition = 0;
        c.newest = (c.newest + 1) % c.partitions;
        float* slot = c.ring + uint64_t(c.newest) * kPoints * 2;
        for (uint32_t j = 0; j < kPoints; ++j) {
            slot[2 * j] = c.window[j];
            slot[2 * j + 1] = 0.0f;
        }
        c.fft.forward(slot);
        // Real signals: bins 0..128 carry everything; the rest are their mirror images.
        constexpr uint32_t kHalfBins = kPoints / 2 + 1;
        std::memset(c.work, 0, kPoints * 2 * sizeof(float));
        for (uint32_t j = 0; j < c.partitionsUsed;) {
            const float* a[kGroup];
            const float* b[kGroup];
            uint32_t count = 0;
            for (; count < kGroup && j < c.partitionsUsed; ++count, ++j) {
                const uint32_t s = (c.newest + c.partitions - j) % c.partitions;
                a[count] = c.spectra + uint64_t(j) * kPoints * 2;
                b[count] = c.ring + uint64_t(s) * kPoints * 2;
            }
            multiplyAddGroup(c.work, a, b, count, kHalfBins);
        }
        for (uint32_t b = kHalfBins; b < kPoints; ++b) {
            c.work[2 * b] = c.work[2 * (kPoints - b)];
            c.work[2 * b + 1] = -c.work[2 * (kPoints - b) + 1];
        }
        c.fft.inverse(c.work);
        const float scale = 1.0f / float(kPoints);
        for (uint32_t k = 0; k < kHead; ++k) c.output[k] = c.work[2 * (kHead + k)] * scale;
        std::memcpy(c.window, c.window + kHead, kHead * sizeof(float));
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
    if (partitions) {
        std::memset(ring, 0, uint64_t(partitions) * kPoints * 2 * sizeof(float));
        std::memset(work, 0, kPoints * 2 * sizeof(float));
        std::memset(window, 0, kPoints * sizeof(float));
        std::memset(output, 0, kHead * sizeof(float));
    }
    if (tail) {
        TailConvolver& t = *tail;
        std::memset(t.ring, 0, uint64_t(t.ringSize) * TailConvolver::kBins * 2 * sizeof(float));
        std::memset(t.accumulator, 0, TailConvolver::kBins * 2 * sizeof(float));
        std::memset(t.history, 0, 2 * TailConvolver::kBlock * sizeof(float));
        std::memset(t.output, 0, TailConvolver::kBlock * sizeof(float));
        t.newest = 0;
        t.fill = 0;
        t.accumulated = 0;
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
        freeFloats(allocator, spectra, uint64_t(partitions) * kPoints * 2);
        freeFloats(allocator, ring, uint64_t(partitions) * kPoints * 2);
        freeFloats(allocator, work, kPoints * 2);
        freeFloats(allocator, window, kPoints);
        freeFloats(allocator, output, kHead);
        fft.free();
    }
}

}  // namespace kv
