#pragma once

// The drum models' decay envelopes over a block: out[i] = e^(-t[i] / tau) by
// drumExp. drumEnvelope takes the eight-lane path when wide vectors are allowed
// and the processor has AVX2; both paths give the same bits. Never allocates.

#include <cstdint>

namespace kv {

void drumEnvelope(const float* t, float tau, float* out, uint32_t count);
void drumEnvelopeNarrow(const float* t, float tau, float* out, uint32_t count);
// Only on a processor with AVX2 (the narrow path where it was not built).
void drumEnvelopeWide(const float* t, float tau, float* out, uint32_t count);
bool drumEnvelopeWideBuilt();

}  // namespace kv
