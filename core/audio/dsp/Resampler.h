#pragma once

#include <cstdint>

namespace kv {

// Frames that `resample` writes: floor(frames x toRate / fromRate + 0.5); 0
// when fromRate is not positive.
uint64_t resampledLength(uint64_t frames, double fromRate, double toRate);

// Converts interleaved stereo f32 frames between rates offline with a
// windowed sinc (Blackman window, 16 zero crossings a side), cut off at 0.97
// of the lower Nyquist frequency, weights normalised frame by frame. Writes
// resampledLength(...) frames. A cancel flag, when given, is polled every
// 65,536 output frames from frame 0 on; false when it stopped the work.
bool resample(const float* input, uint64_t frames, double fromRate, float* output, double toRate,
              const uint32_t* cancel);

}  // namespace kv
