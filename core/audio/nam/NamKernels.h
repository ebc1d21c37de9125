#pragma once

#include <cstdint>

namespace kv {

// The inner loops of the networks, built twice (baseline and AVX2 with FMA)
// and chosen once by what the processor has. Matrices are column-major.
struct NamKernels {
    // out (rows x frames) += w (rows x cols) x in (cols x frames); in's
    // columns are `cols` floats apart.
    void (*matmulAdd)(float* out, const float* w, const float* in, uint32_t rows, uint32_t cols, uint32_t frames);
    // out (rows x frames) += bias per row.
    void (*addBias)(float* out, const float* bias, uint32_t rows, uint32_t frames);
    // out (rows x frames) = bias per row.
    void (*fillBias)(float* out, const float* bias, uint32_t rows, uint32_t frames);
    // The activation of type NamActType over n values, in place.
    void (*activate)(uint8_t type, float slope, float* data, uint64_t n);
    // a *= sigmoid(g), n values each.
    void (*gate)(float* a, const float* g, uint64_t n);
    // out += in, n values.
    void (*addTo)(float* out, const float* in, uint64_t n);
};

const NamKernels& namKernels();
const NamKernels& namKernelsBaseline();

}  // namespace kv
