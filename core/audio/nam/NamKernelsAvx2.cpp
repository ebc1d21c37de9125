// Built with AVX2 and FMA (see CMakeLists.txt); only called when the
// processor has both.
#if defined(__x86_64__) && defined(__AVX2__) && defined(__FMA__)
#include "core/audio/nam/NamKernelsImpl.h"

namespace kv {

const NamKernels& namKernels() {
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return wide ? kKernels : namKernelsBaseline();
}

}  // namespace kv
#else
#include "core/audio/nam/NamKernels.h"

namespace kv {

const NamKernels& namKernels() { return namKernelsBaseline(); }

}  // namespace kv
#endif
