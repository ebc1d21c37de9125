#pragma once

#include <cstdint>

#include "core/audio/dsp/Fft.h"

namespace kv {

// Transforms of n real samples through an n/2-point complex plan `half`,
// with the factors of the n-point plan `full`. Spectra hold bins 0..n/2 (the
// others mirror them), split as the convolver keeps them (see ConvolverKernels.h).

// samples[0..n) into split bins 0..n/2, their blocks `stride` spectra apart
// (in a bank); work holds n floats. Equal within rounding to the n-point
// forward transform. n is a multiple of 16.
void realForward(const Fft& half, const Fft& full, const float* samples, float* work, float* bank, uint32_t stride);

// Split bins 0..n/2 of a real signal's spectrum into work[0..n): the real
// samples times n, as the n-point inverse transform gives them.
void realInverse(const Fft& half, const Fft& full, const float* split, float* work);

}  // namespace kv
