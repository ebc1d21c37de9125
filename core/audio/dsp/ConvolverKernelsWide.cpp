// Built with AVX (see CMakeLists.txt); only called when the processor has it.
#if defined(__x86_64__) && defined(__AVX__)
#include "core/audio/dsp/ConvolverKernelsImpl.h"

namespace kv {

const ConvolverKernels& convolverKernelsWide() { return kKernels; }

}  // namespace kv
#else
#include "core/audio/dsp/ConvolverKernels.h"

namespace kv {

const ConvolverKernels& convolverKernelsWide() { return convolverKernelsNarrow(); }

}  // namespace kv
#endif
