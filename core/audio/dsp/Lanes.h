#pragma once
#pragma GCC diagnostic ignored "-Wpsabi"
// Eight floats as one value, for the kernel files built once per instruction
// set: two SSE registers in the baseline build, one AVX register in the
// other. Internal linkage, so the builds never mix.
#include <cstring>

namespace kv {
namespace {

typedef float Lane __attribute__((vector_size(32)));

inline Lane loadLane(const float* p) {
    Lane v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeLane(float* p, Lane v) { std::memcpy(p, &v, sizeof v); }

}  // namespace
}  // namespace kv
