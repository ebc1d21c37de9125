// Built with AVX (see CMakeLists.txt); only called when the processor has it.
#if defined(__x86_64__) && defined(__AVX__)
#include "core/audio/dsp/FftKernelsImpl.h"

namespace kv {

const FftKernels& fftKernelsWide() { return kKernels; }

}  // namespace kv
#else
#include "core/audio/dsp/FftKernels.h"

namespace kv {

const FftKernels& fftKernelsWide() { return fftKernelsNarrow(); }

}  // namespace kv
#endif
