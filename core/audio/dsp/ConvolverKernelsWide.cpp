// Built with AVX2 and FMA (see CMakeLists.txt); only called when the
// processor has both. The fused products round once where the baseline
// rounds twice, so the two builds agree within rounding, not bit for bit.
#if defined(__x86_64__) && defined(__AVX2__) && defined(__FMA__)
#include "core/audio/dsp/ConvolverKernelsImpl.h"

namespace kv {

const ConvolverKernels& convolverKernelsWide() {
    static const bool fused = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return fused ? kKernels : convolverKernelsNarrow();
}

}  // namespace kv
#else
#include "core/audio/dsp/ConvolverKernels.h"

namespace kv {

const ConvolverKernels& convolverKernelsWide() { return convolverKernelsNarrow(); }

}  // namespace kv
#endif
