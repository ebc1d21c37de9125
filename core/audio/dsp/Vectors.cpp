#include "core/audio/dsp/Vectors.h"

#include <atomic>

namespace kv {

namespace {

std::atomic<bool> gAllowed{true};

bool processorHasAvx() {
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
#else
    return false;
#endif
}

}  // namespace

bool wideVectors() { return gAllowed.load(std::memory_order_relaxed) && processorHasAvx(); }

void allowWideVectors(bool allowed) { gAllowed.store(allowed, std::memory_order_relaxed); }

}  // namespace kv
