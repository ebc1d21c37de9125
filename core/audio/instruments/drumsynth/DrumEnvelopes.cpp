#include "core/audio/instruments/drumsynth/DrumEnvelopes.h"

#include "core/audio/dsp/Vectors.h"
#include "core/audio/instruments/drumsynth/DrumMath.h"

namespace kv {

void drumEnvelopeNarrow(const float* t, float tau, float* out, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) out[i] = drumExp(-t[i] / tau);
}

void drumEnvelope(const float* t, float tau, float* out, uint32_t count) {
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && drumEnvelopeWideBuilt() && wideVectors()) {
        drumEnvelopeWide(t, tau, out, count);
        return;
    }
#endif
    drumEnvelopeNarrow(t, tau, out, count);
}

}  // namespace kv
