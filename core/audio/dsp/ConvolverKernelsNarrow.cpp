// The baseline build of the convolver's kernels, and the layout helpers.
#include "core/audio/dsp/ConvolverKernelsImpl.h"

namespace kv {

const ConvolverKernels& convolverKernelsNarrow() { return kKernels; }

void splitSpectrum(const float* interleaved, float* split, uint32_t bins, uint32_t stride) {
    const uint32_t whole = bins / 8;
    for (uint32_t b = 0; b < whole; ++b, split += 16 * uint64_t(stride), interleaved += 16)
        for (uint32_t k = 0; k < 8; ++k) {
            split[k] = interleaved[2 * k];
            split[8 + k] = interleaved[2 * k + 1];
        }
    if (const uint32_t rest = bins % 8)
        for (uint32_t k = 0; k < 8; ++k) {
            split[k] = k < rest ? interleaved[2 * k] : 0.0f;
            split[8 + k] = k < rest ? interleaved[2 * k + 1] : 0.0f;
        }
}

void joinSpectrum(const float* split, float* interleaved, uint32_t bins) {
    const uint32_t whole = bins / 8;
    for (uint32_t b = 0; b < whole; ++b, split += 16, interleaved += 16)
        for (uint32_t k = 0; k < 8; ++k) {
            interleaved[2 * k] = split[k];
            interleaved[2 * k + 1] = split[8 + k];
        }
    for (uint32_t k = 0; k < bins % 8; ++k) {
        interleaved[2 * k] = split[k];
        interleaved[2 * k + 1] = split[8 + k];
    }
}

}  // namespace kv
