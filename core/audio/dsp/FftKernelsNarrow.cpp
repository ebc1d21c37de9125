// The baseline build of the transform kernels.
#include "core/audio/dsp/FftKernelsImpl.h"

namespace kv {

const FftKernels& fftKernelsNarrow() { return kKernels; }

}  // namespace kv
