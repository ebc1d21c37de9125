#include "core/audio/stretch/StockhamFft.h"

#include <cmath>
#include <cstring>

#include "core/audio/stretch/StretchMemory.h"

namespace kv {

void StockhamFft::init(Allocator* a, uint64_t p) {
    free();
    allocator = allocatorOrDefault(a);
    size = p;
    twiddleCount = (3 * p) >> 2;
    twiddles = stretchFloats(allocator, 2 * twiddleCount);
    scratch = stretchFloats(allocator, 2 * p);
    if (p >= 2) {
        for (uint64_t t = 0; t < twiddleCount; ++t) {
            const float theta = float((double(t) * -2.0 * M_PI) / double(p));
            twiddles[2 * t] = std::cos(theta);
            twiddles[2 * t + 1] = std::sin(theta);
        }
    }
}

void StockhamFft::free() {
    if (!allocator) return;
    stretchFree(allocator, twiddles, 2 * twiddleCount);
    stretchFree(allocator, scratch, 2 * size);
    twiddles = scratch = nullptr;
    twiddleCount = size = 0;
}

namespace {

void radix2(uint64_t s, const float* inRe, const float* inIm, float* outRe, float* outIm) {
    for (uint64_t j = 0; j < s; ++j) {
        const float ar = inRe[j], ai = inIm[j], br = inRe[s + j], bi = inIm[s + j];
        outRe[j] = ar + br;
        outIm[j] = ai + bi;
        outRe[s + j] = ar - br;
        outIm[s + j] = ai - bi;
    }
}

// sign -1 for the forward pass, +1 for the inverse: the twiddle is conjugated
// and the roles of +i and -i swap.
template <int kSign>
void radix4Pass(const float* twiddles, uint64_t size, uint64_t n, uint64_t s, const float* srcRe,
                const float* srcIm, float* dstRe, float* dstIm) {
    const uint64_t q = n / 4;
    const uint64_t t = size / n;
    for (uint64_t k = 0; k < q; ++k) {
        const float c1 = twiddles[2 * (k * t)], d1 = -kSign * twiddles[2 * (k * t) + 1];
        const float c2 = twiddles[2 * (2 * k * t)], d2 = -kSign * twiddles[2 * (2 * k * t) + 1];
        const float c3 = twiddles[2 * (3 * k * t)], d3 = -kSign * twiddles[2 * (3 * k * t) + 1];
        const float* a0r = srcRe + 4 * k * s;
        const float* a0i = srcIm + 4 * k * s;
        const float* a1r = a0r + s;
        const float* a1i = a0i + s;
        const float* a2r = a1r + s;
        const float* a2i = a1i + s;
        const float* a3r = a2r + s;
        const float* a3i = a2i + s;
        float* o0r = dstRe + k * s;
        float* o0i = dstIm + k * s;
        float* o1r = o0r + q * s;
        float* o1i = o0i + q * s;
        float* o2r = o1r + q * s;
        float* o2i = o1i + q * s;
        float* o3r = o2r + q * s;
        float* o3i = o2i + q * s;
        for (uint64_t j = 0; j < s; ++j) {
            const float b1r = c1 * a1r[j] - d1 * a1i[j], b1i = c1 * a1i[j] + d1 * a1r[j];
            const float b2r = c2 * a2r[j] - d2 * a2i[j], b2i = c2 * a2i[j] + d2 * a2r[j];
            const float b3r = c3 * a3r[j] - d3 * a3i[j], b3i = c3 * a3i[j] + d3 * a3r[j];
            const float t0r = a0r[j] + b2r, t0i = a0i[j] + b2i;
            const float t1r = a0r[j] - b2r, t1i = a0i[j] - b2i;
            const float t2r = b1r + b3r, t2i = b1i + b3i;
            const float t3r = b1r - b3r, t3i = b1i - b3i;
            o0r[j] = t0r + t2r;
            o0i[j] = t0i + t2i;
            o2r[j] = t0r - t2r;
            o2i[j] = t0i - t2i;
            if (kSign < 0) {
                o1r[j] = t1r + t3i;
                o1i[j] = t1i - t3r;
                o3r[j] = t1r - t3i;
                o3i[j] = t1i + t3r;
            } else {
                o1r[j] = t1r - t3i;
                o1i[j] = t1i + t3r;
                o3r[j] = t1r + t3i;
                o3i[j] = t1i - t3r;
            }
        }
    }
}

}  // namespace

void StockhamFft::forwardPass(uint64_t n, uint64_t stride, const float* srcRe, const float* srcIm, float* dstRe,
                              float* dstIm) const {
    radix4Pass<-1>(twiddles, size, n, stride, srcRe, srcIm, dstRe, dstIm);
}

void StockhamFft::inversePass(uint64_t n, uint64_t stride, const float* srcRe, const float* srcIm, float* dstRe,
                              float* dstIm) const {
    radix4Pass<1>(twiddles, size, n, stride, srcRe, srcIm, dstRe, dstIm);
}

void StockhamFft::forward(uint64_t n, uint64_t stride, const float* inRe, const float* inIm, float* outRe,
                          float* outIm, float* tmpRe, float* tmpIm) const {
    if (n >= 8) {
        forward(n / 4, 4 * stride, inRe, inIm, tmpRe, tmpIm, outRe, outIm);
        forwardPass(n, stride, tmpRe, tmpIm, outRe, outIm);
    } else if (n == 4) {
        forwardPass(4, stride, inRe, inIm, outRe, outIm);
    } else {
        radix2(stride, inRe, inIm, outRe, outIm);
    }
}

void StockhamFft::inverse(uint64_t n, uint64_t stride, const float* inRe, const float* inIm, float* outRe,
                          float* outIm, float* tmpRe, float* tmpIm) const {
    if (n >= 8) {
        inverse(n / 4, 4 * stride, inRe, inIm, tmpRe, tmpIm, outRe, outIm);
        inversePass(n, stride, tmpRe, tmpIm, outRe, outIm);
    } else if (n == 4) {
        inversePass(4, stride, inRe, inIm, outRe, outIm);
    } else {
        radix2(stride, inRe, inIm, outRe, outIm);
    }
}

void StockhamFft::forwardAll(const float* inRe, const float* inIm, float* outRe, float* outIm) {
    forward(size, 1, inRe, inIm, outRe, outIm, scratch, scratch + size);
}

void StockhamFft::inverseAll(const float* inRe, const float* inIm, float* outRe, float* outIm) {
    inverse(size, 1, inRe, inIm, outRe, outIm, scratch, scratch + size);
}

}  // namespace kv
