#pragma once

#include <cstdint>

namespace kv {

// Runs a nonlinearity at four times the engine rate: a 128-tap linear-phase
// low-pass, polyphase for the way up and in full for the way down. A round
// trip delays by 127 oversampled samples (31.75 engine samples).
struct Oversampler {
    float taps[128];
    float phases[4][32];
    float upHistory[64];     // last 32 inputs, stored twice
    float downHistory[256];  // last 128 oversampled samples, stored twice
    uint32_t upIndex;
    uint32_t downIndex;

    static void init(Oversampler* o);
    static void reset(Oversampler* o);
    static void up(Oversampler* o, float x, float out[4]);
    static float down(Oversampler* o, const float in[4]);
};

}  // namespace kv
