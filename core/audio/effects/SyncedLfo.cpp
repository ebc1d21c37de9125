#include "core/audio/effects/SyncedLfo.h"

#include <cmath>

#include "core/audio/engine/EngineTransport.h"

namespace kv {

const double kSyncBeats[10] = {0, 16, 8, 4, 2, 1, 0.5, 0.25, 1.0 / 3, 1.0 / 6};

double syncedLfoIncrement(SyncedLfo* lfo, const EngineTransport* transport, float sync, float rateHz,
                         float sampleRate) {
    const int32_t s = int32_t(sync);
    if (s < 1 || s > 9) return double(rateHz) / sampleRate;
    const double beats = kSyncBeats[s];
    double tempo = 120;
    if (transport && transport->tempo > 1) tempo = transport->tempo;
    if (transport && transport->playing && transport->generation != lfo->seenGeneration) {
        lfo->seenGeneration = transport->generation;
        const double x = transport->positionBeats / beats;
        lfo->phase = x - std::floor(x);
    }
    return tempo / 60 / beats / sampleRate;
}

float syncedLfoValue(const SyncedLfo& lfo, uint32_t shape) {
    const float p = float(lfo.phase);
    switch (shape) {
        case 0: return std::sin(2 * float(M_PI) * p);
        case 1: return 1 - 4 * std::fabs(p - 0.5f);
        case 2: return 2 * p - 1;
        case 3: return 1 - 2 * p;
        case 4: return p < 0.5f ? 1.0f : -1.0f;
        default: return lfo.randomValue;
    }
}

}  // namespace kv
