#include "core/audio/stretch/HalfBinFft.h"

#include <cmath>
#include <cstring>

#include "core/audio/stretch/StretchMemory.h"

namespace kv {

namespace {

// The angle in double, rounded to float, then cos and sin in float.
void setAngle(float* pair, double theta) {
    const float t = float(theta);
    pair[0] = std::cos(t);
    pair[1] = std::sin(t);
}

}  // namespace

void HalfBinFft::free() {
    if (!allocator) return;
    kernel.free();
    stretchFree(allocator, work, 2 * bins);
    stretchFree(allocator, twiddleCos, pow2 * (odd ? odd - 1 : 0));
    stretchFree(allocator, twiddleSin, pow2 * (odd ? odd - 1 : 0));
    stretchFree(allocator, roots, roots ? 2 * odd : 0);
    stretchFree(allocator, dftScratch, dftScratch ? 2 * odd : 0);
    stretchFree(allocator, bufferA, 2 * bins);
    stretchFree(allocator, bufferB, 2 * bins);
    stretchFree(allocator, postTwiddles, points ? 2 * ((points >> 2) + 1) : 0);
    stretchFree(allocator, preTwiddles, 2 * bins);
    if (bins) stretchFreeBytes(allocator, stages, (odd == 1 ? 1 : odd + 3) * sizeof(FftStage));
    Allocator* a = allocator;
    *this = HalfBinFft{};
    allocator = a;
}

void HalfBinFft::planComplex(uint64_t m) {
    pow2 = 1;
    odd = m;
    stageCount = 0;
    if (m == 0) return;
    while (odd % 2 == 0) {
        pow2 *= 2;
        odd /= 2;
    }
    stages = static_cast<FftStage*>(stretchBytes(allocator, (odd == 1 ? 1 : odd + 3) * sizeof(FftStage)));
    kernel.init(allocator, pow2);
    work = stretchFloats(allocator, 2 * m);
    const uint64_t twiddleCount = pow2 * (odd - 1);
    twiddleCos = stretchFloats(allocator, twiddleCount);
    twiddleSin = stretchFloats(allocator, twiddleCount);
    for (uint64_t r = 1; r < odd; ++r) {
        for (uint64_t c = 0; c < pow2; ++c) {
            const float theta = float(double(r) * ((double(c) * -2.0 * M_PI) / double(pow2)) / double(odd));
            twiddleCos[(r - 1) * pow2 + c] = std::cos(theta);
            twiddleSin[(r - 1) * pow2 + c] = std::sin(theta);
        }
    }
    if (odd == 1) {
        stages[stageCount++] = {FftStageKind::Whole, 0};
        return;
    }
    stages[stageCount++] = {FftStageKind::Reorder, 0};
    for (uint64_t r = 0; r < odd; ++r) stages[stageCount++] = {FftStageKind::Row, r * pow2};
    stages[stageCount++] = {FftStageKind::Twiddle, 0};
    if (odd == 3) {
        stages[stageCount++] = {FftStageKind::Butterfly3, 0};
    } else if (odd == 5) {
        stages[stageCount++] = {FftStageKind::Butterfly5, 0};
    } else {
        roots = stretchFloats(allocator, 2 * odd);
        dftScratch = stretchFloats(allocator, 2 * odd);
        for (uint64_t t = 0; t < odd; ++t) setAngle(roots + 2 * t, (double(t) * -2.0 * M_PI) / double(odd));
        stages[stageCount++] = {FftStageKind::DirectDft, 0};
    }
}

void HalfBinFft::plan(Allocator* a, uint64_t n) {
    allocator = allocatorOrDefault(a);
    free();
    points = n;
    bins = n >> 1;
    planComplex(bins);
    bufferA = stretchFloats(allocator, 2 * bins);
    bufferB = stretchFloats(allocator, 2 * bins);
    if (n == 0) return;
    const uint64_t postCount = (n >> 2) + 1;
    postTwiddles = stretchFloats(allocator, 2 * postCount);
    for (uint64_t m = 0; m < postCount; ++m) {
        const double product = (double(m) + 0.5) * (-2.0 * M_PI / double(n));
        setAngle(postTwiddles + 2 * m, product - M_PI / 2);
    }
    preTwiddles = stretchFloats(allocator, 2 * bins);
    for (uint64_t i = 0; i < bins; ++i) setAngle(preTwiddles + 2 * i, (double(i) * -2.0 * M_PI) / double(n));
}

void HalfBinFft::runStage(const FftStage& stage, const float* src, float* dst) {
    const uint64_t m = bins, p = pow2, u = odd;
    const float* srcIm = src + m;
    float* dstIm = dst + m;
    switch (stage.kind) {
        case FftStageKind::Whole:
            if (p == 1) {
                dst[0] = src[0];
                dstIm[0] = srcIm[0];
            } else {
                kernel.forwardAll(src, srcIm, dst, dstIm);
            }
            break;
        case FftStageKind::Reorder:
            for (uint64_t r = 0; r < u; ++r) {
                for (uint64_t c = 0; c < p; ++c) {
                    work[r * p + c] = src[u * c + r];
                    work[m + r * p + c] = srcIm[u * c + r];
                }
            }
            break;
        case FftStageKind::Row:
            if (p == 1) {
                dst[stage.offset] = work[stage.offset];
                dstIm[stage.offset] = work[m + stage.offset];
            } else {
                kernel.forwardAll(work + stage.offset, work + m + stage.offset, dst + stage.offset,
                                  dstIm + stage.offset);
            }
            break;
        case FftStageKind::Twiddle:
            for (uint64_t x = 0; x < p * (u - 1); ++x) {
                const float re = dst[p + x], im = dstIm[p + x], c = twiddleCos[x], s = twiddleSin[x];
                dst[p + x] = re * c - im * s;
                dstIm[p + x] = re * s + im * c;
            }
            break;
        case FftStageKind::Butterfly3:
            for (uint64_t c = 0; c < p; ++c) {
                const float ar = dst[c], ai = dstIm[c], br = dst[p + c], bi = dstIm[p + c];
                const float dr = dst[2 * p + c], di = dstIm[2 * p + c];
                const float wr = ar - 0.5f * (br + dr), wi = ai - 0.5f * (bi + di);
                const float vr = 0.8660254f * (br - dr), vi = 0.8660254f * (bi - di);
                dst[c] = ar + br + dr;
                dstIm[c] = ai + bi + di;
                // w - i v and w + i v
                dst[p + c] = wr + vi;
                dstIm[p + c] = wi - vr;
                dst[2 * p + c] = wr - vi;
                dstIm[2 * p + c] = wi + vr;
            }
            break;
        case FftStageKind::Butterfly5:
            radix5(dst);
            break;
        case FftStageKind::DirectDft:
            directDft(dst);
            break;
    }
}

void HalfBinFft::runInverseStage(const FftStage& stage, const float* src, float* dst) {
    const uint64_t m = bins, p = pow2, u = odd;
    const float* srcIm = src + m;
    float* dstIm = dst + m;
    switch (stage.kind) {
        case FftStageKind::Whole:
            if (p == 1) {
                dst[0] = src[0];
                dstIm[0] = srcIm[0];
            } else {
                kernel.inverseAll(src, srcIm, dst, dstIm);
            }
            break;
        case FftStageKind::Reorder:
            runStage(stage, src, dst);
            break;
        case FftStageKind::Row:
            if (p == 1) {
                dst[stage.offset] = work[stage.offset];
                dstIm[stage.offset] = work[m + stage.offset];
            } else {
                kernel.inverseAll(work + stage.offset, work + m + stage.offset, dst + stage.offset,
                                  dstIm + stage.offset);
            }
            break;
        case FftStageKind::Twiddle:
            for (uint64_t x = 0; x < p * (u - 1); ++x) {
                const float re = dst[p + x], im = dstIm[p + x], c = twiddleCos[x], s = twiddleSin[x];
                dst[p + x] = re * c + im * s;
                dstIm[p + x] = im * c - re * s;
            }
            break;
        case FftStageKind::Butterfly3:
            for (uint64_t c = 0; c < p; ++c) {
                const float ar = dst[c], ai = dstIm[c], br = dst[p + c], bi = dstIm[p + c];
                const float dr = dst[2 * p + c], di = dstIm[2 * p + c];
                const float wr = ar - 0.5f * (br + dr), wi = ai - 0.5f * (bi + di);
                const float vr = 0.8660254f * (br - dr), vi = 0.8660254f * (bi - di);
                dst[c] = ar + br + dr;
                dstIm[c] = ai + bi + di;
                // w + i v and w - i v
                dst[p + c] = wr - vi;
                dstIm[p + c] = wi + vr;
                dst[2 * p + c] = wr + vi;
                dstIm[2 * p + c] = wi - vr;
            }
            break;
        case FftStageKind::Butterfly5:
            inverseRadix5(dst);
            break;
        case FftStageKind::DirectDft:
            inverseDirectDft(dst);
            break;
    }
}

namespace {

// kSign -1: forward (X1 = C1 - i D1), +1: inverse.
template <int kSign>
void radix5Columns(float* re, float* im, uint64_t p) {
    constexpr float c1 = 0.309017f, c2 = -0.809017f, s1 = 0.95105654f, s2 = 0.58778524f;
    for (uint64_t c = 0; c < p; ++c) {
        const float x0r = re[c], x0i = im[c];
        const float x1r = re[p + c], x1i = im[p + c];
        const float x2r = re[2 * p + c], x2i = im[2 * p + c];
        const float x3r = re[3 * p + c], x3i = im[3 * p + c];
        const float x4r = re[4 * p + c], x4i = im[4 * p + c];
        const float a1r = x1r + x4r, a1i = x1i + x4i, b1r = x1r - x4r, b1i = x1i - x4i;
        const float a2r = x2r + x3r, a2i = x2i + x3i, b2r = x2r - x3r, b2i = x2i - x3i;
        const float c1r = x0r + c1 * a1r + c2 * a2r, c1i = x0i + c1 * a1i + c2 * a2i;
        const float d1r = s1 * b1r + s2 * b2r, d1i = s1 * b1i + s2 * b2i;
        const float c2r = x0r + c2 * a1r + c1 * a2r, c2i = x0i + c2 * a1i + c1 * a2i;
        const float d2r = s2 * b1r - s1 * b2r, d2i = s2 * b1i - s1 * b2i;
        re[c] = x0r + a1r + a2r;
        im[c] = x0i + a1i + a2i;
        // C + kSign i D: i D = (-D.im, D.re)
        re[p + c] = c1r - kSign * d1i;
        im[p + c] = c1i + kSign * d1r;
        re[4 * p + c] = c1r + kSign * d1i;
        im[4 * p + c] = c1i - kSign * d1r;
        re[2 * p + c] = c2r - kSign * d2i;
        im[2 * p + c] = c2i + kSign * d2r;
        re[3 * p + c] = c2r + kSign * d2i;
        im[3 * p + c] = c2i - kSign * d2r;
    }
}

template <int kSign>
void directColumns(float* re, float* im, uint64_t p, uint64_t u, const float* roots, float* scratch) {
    float* xr = scratch;
    float* xi = scratch + u;
    for (uint64_t c = 0; c < p; ++c) {
        for (uint64_t r = 0; r < u; ++r) {
            xr[r] = re[r * p + c];
            xi[r] = im[r * p + c];
        }
        float sr = 0, si = 0;
        for (uint64_t r = 0; r < u; ++r) {
            sr += xr[r];
            si += xi[r];
        }
        re[c] = sr;
        im[c] = si;
        for (uint64_t s = 1; s < u; ++s) {
            float yr = xr[0], yi = xi[0];
            for (uint64_t r = 1; r < u; ++r) {
                const float* w = roots + 2 * ((r * s) % u);
                const float wc = w[0], ws = -kSign * w[1];
                yr += wc * xr[r] - ws * xi[r];
                yi += wc * xi[r] + ws * xr[r];
            }
            re[s * p + c] = yr;
            im[s * p + c] = yi;
        }
    }
}

}  // namespace

void HalfBinFft::radix5(float* dst) { radix5Columns<-1>(dst, dst + bins, pow2); }
void HalfBinFft::inverseRadix5(float* dst) { radix5Columns<1>(dst, dst + bins, pow2); }
void HalfBinFft::directDft(float* dst) { directColumns<-1>(dst, dst + bins, pow2, odd, roots, dftScratch); }
void HalfBinFft::inverseDirectDft(float* dst) { directColumns<1>(dst, dst + bins, pow2, odd, roots, dftScratch); }

void HalfBinFft::forwardStep(uint64_t step, const float* frame, float* spectrum) {
    const uint64_t m = bins;
    if (step == 0) {
        for (uint64_t n = 0; n < m; ++n) {
            const float c = preTwiddles[2 * n], d = preTwiddles[2 * n + 1];
            const float x = frame[2 * n], y = frame[2 * n + 1];
            bufferB[n] = x * c - y * d;
            bufferB[m + n] = y * c + x * d;
        }
    } else if (step <= stageCount) {
        runStage(stages[step - 1], bufferB, bufferA);
    } else {
        const float* re = bufferA;
        const float* im = bufferA + m;
        for (uint64_t i = 0; i <= (m >> 1); ++i) {
            const uint64_t j = m - 1 - i;
            const float er = (re[i] + re[j]) * 0.5f, ei = (im[i] - im[j]) * 0.5f;
            const float fr = (re[i] - re[j]) * 0.5f, fi = (im[i] + im[j]) * 0.5f;
            const float b = postTwiddles[2 * i], c = postTwiddles[2 * i + 1];
            const float tr = b * fr - c * fi, ti = b * fi + c * fr;
            spectrum[2 * i] = er + tr;
            spectrum[2 * i + 1] = ei + ti;
            spectrum[2 * j] = er - tr;
            spectrum[2 * j + 1] = ti - ei;
        }
    }
}

void HalfBinFft::inverseStep(uint64_t step, const float* spectrum, float* frame) {
    const uint64_t m = bins;
    if (step == 0) {
        float* re = bufferA;
        float* im = bufferA + m;
        for (uint64_t i = 0; i <= (m >> 1); ++i) {
            const uint64_t j = m - 1 - i;
            const float b = postTwiddles[2 * i], c = postTwiddles[2 * i + 1];
            const float f = spectrum[2 * i], g = spectrum[2 * i + 1];
            const float d = spectrum[2 * j], e = spectrum[2 * j + 1];
            const float h = (f - d) * b + c * (e + g);
            const float q = (e + g) * b - (f - d) * c;
            re[i] = d + f + h;
            im[i] = (g - e) + q;
            re[j] = d + f - h;
            im[j] = q - (g - e);
        }
    } else if (step <= stageCount) {
        runInverseStage(stages[step - 1], bufferA, bufferB);
    } else {
        for (uint64_t n = 0; n < m; ++n) {
            const float zr = bufferB[n], zi = bufferB[m + n];
            const float c = preTwiddles[2 * n], d = preTwiddles[2 * n + 1];
            frame[2 * n] = c * zr + d * zi;
            frame[2 * n + 1] = c * zi - d * zr;
        }
    }
}

void HalfBinFft::forward(const float* frame, float* spectrum) {
    for (uint64_t s = 0; s < stepCount(); ++s) forwardStep(s, frame, spectrum);
}

void HalfBinFft::inverse(const float* spectrum, float* frame) {
    for (uint64_t s = 0; s < stepCount(); ++s) inverseStep(s, spectrum, frame);
}

}  // namespace kv
