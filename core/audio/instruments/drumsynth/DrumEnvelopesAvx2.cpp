// Built with AVX2 and without contraction (see CMakeLists.txt), so each lane
// rounds as the narrow path does.
#include "core/audio/instruments/drumsynth/DrumEnvelopes.h"

#include "core/audio/instruments/drumsynth/DrumMath.h"

namespace kv {

#if defined(__x86_64__) && defined(__AVX2__)
void drumEnvelopeWide(const float* t, float tau, float* out, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) out[i] = drumExp(-t[i] / tau);
}
bool drumEnvelopeWideBuilt() { return true; }
#else
void drumEnvelopeWide(const float* t, float tau, float* out, uint32_t count) { drumEnvelopeNarrow(t, tau, out, count); }
bool drumEnvelopeWideBuilt() { return false; }
#endif

}  // namespace kv
