#include "core/audio/dsp/Resampler.h"

#include <cmath>
#include <cstring>

namespace kv {

namespace {

constexpr uint32_t kStepsPerCrossing = 256;
constexpr uint32_t kCrossings = 16;
constexpr uint32_t kTableSize = kCrossings * kStepsPerCrossing + 2;  // 4,098
constexpr uint64_t kCancelPoll = 65536;

struct Kernel {
    float values[kTableSize];
};

// Built once on first use (under the runtime's thread-safe static set-up) and never freed.
const Kernel& kernel() {
    static const Kernel table = [] {
        Kernel k{};
        for (uint32_t i = 0; i < kTableSize; ++i) {
            const double d = double(i) / kStepsPerCrossing;
            if (d >= kCrossings) {
                k.values[i] = 0.0f;
                continue;
            }
            const double sinc = i == 0 ? 1.0 : std::sin(M_PI * d) / (M_PI * d);
            const double window = 0.42 + 0.5 * std::cos(M_PI * d / kCrossings) + 0.08 * std::cos(2 * M_PI * d / kCrossings);
            k.values[i] = float(sinc * window);
        }
        return k;
    }();
    return table;
}

}  // namespace

uint64_t resampledLength(uint64_t frames, double fromRate, double toRate) {
    if (!(fromRate > 0)) return 0;
    return uint64_t(std::floor(double(frames) * toRate / fromRate + 0.5));
}

bool resample(const float* input, uint64_t frames, double fromRate, float* output, double toRate,
              const uint32_t* cancel) {
    const Kernel& k = kernel();
    const uint64_t n = resampledLength(frames, fromRate, toRate);
    if (std::fabs(fromRate - toRate) < 1e-9) {
        if (n) std::memcpy(output, input, n * 2 * sizeof(float));
        return true;
    }
    const double cutoff = toRate < fromRate ? 0.97 * toRate / fromRate : 0.97;
    const double halfWidth = kCrossings / cutoff;
    const double step = fromRate / toRate;
    const double scale = cutoff * kStepsPerCrossing;
    for (uint64_t i = 0; i < n; ++i) {
        // Another thread may set the flag at any time.
        if (i % kCancelPoll == 0 && cancel && __atomic_load_n(cancel, __ATOMIC_RELAXED))
            return false;
        const double centre = double(i) * step;
        const double first = std::ceil(centre - halfWidth);
        const double last = std::floor(centre + halfWidth);
        const int64_t k0 = first > 0 ? int64_t(first) : 0;
        const int64_t k1 = last < double(frames) - 1 ? int64_t(last) : int64_t(frames) - 1;
        double left = 0, right = 0, sum = 0;
        for (int64_t j = k0; j <= k1; ++j) {
            const double t = std::fabs(double(j) - centre) * scale;
            const uint64_t at = uint64_t(t);
            if (at > kTableSize - 3) continue;  // past the last crossing
            const double frac = t - double(at);
            const double w = k.values[at] + (k.values[at + 1] - k.values[at]) * frac;
            left += w * input[2 * j];
            right += w * input[2 * j + 1];
            sum += w;
        }
        if (sum > 0) {
            output[2 * i] = float(left / sum);
            output[2 * i + 1] = float(right / sum);
        } else {
            output[2 * i] = 0.0f;
            output[2 * i + 1] = 0.0f;
        }
    }
    return true;
}

}  // namespace kv
