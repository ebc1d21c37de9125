#include "core/audio/nam/NamKernelsImpl.h"

namespace kv {

const NamKernels& namKernelsBaseline() { return kKernels; }

}  // namespace kv
