#pragma once

#include <cstdint>

namespace kv {

struct EngineTransport;

// Low-frequency oscillator of the modulation effects: free-running in hertz,
// or locked to the song's tempo and position when a sync choice is set.
struct SyncedLfo {
    // Cycles, 0..1. Double: a float phase stepped by a slow synced rate drifts
    // off the bar by up to a few percent of a cycle each cycle.
    double phase;
    float randomValue;     // -1..1, a new one at each wrap
    uint32_t randomState;
    uint32_t seenGeneration;
};

// Cycle length in quarter notes of the sync choices 1..9 (a bar is four).
extern const double kSyncBeats[10];

// Once a block: the phase step per sample. With sync 1..9 the cycle follows
// the transport's tempo (120 without a transport or a tempo not above 1),
// and the phase is set from the song position when playback started or
// jumped since the last block. Never allocates, locks or waits.
double syncedLfoIncrement(SyncedLfo* lfo, const EngineTransport* transport, float sync, float rateHz,
                         float sampleRate);

// After each frame.
inline void advanceSyncedLfo(SyncedLfo* lfo, double increment) {
    lfo->phase += increment;
    if (lfo->phase >= 1.0) {
        lfo->phase -= double(int32_t(lfo->phase));
        lfo->randomState = lfo->randomState * 1664525u + 1013904223u;
        lfo->randomValue = float(lfo->randomState >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
}

// Shape codes: 0 sine, 1 triangle, 2 saw up, 3 saw down, 4 square, 5 random.
float syncedLfoValue(const SyncedLfo& lfo, uint32_t shape);

}  // namespace kv
