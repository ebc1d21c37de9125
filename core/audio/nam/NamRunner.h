#pragma once

#include <cstdint>

#include "core/audio/nam/NamModel.h"

namespace kv {

struct NamNet;
struct NamResampler;

// One capture playing on one mono signal: its own network and, when the
// engine's rate differs from the model's, the rate conversion around it.
struct NamRunner {
    Allocator* allocator;
    NamNet* network;
    NamResampler* resampler;  // null when the two rates agree within 0.5 Hz
    float* scratch;           // blockSize: the network's input copy
    uint32_t blockSize;       // the most frames one call processes
};

// Made off the audio thread. Null for no model, a rate not above 0, a block
// size of 0, a model rate more than 16 times off the engine's, or any failure (everything made so far is freed). *latency is
// set to 0 first, then to the rate conversion's delay in engine samples.
// With `light` a model of several sizes runs at its smallest.
NamRunner* namCreateRunner(const NamModel* model, double sampleRate, uint32_t blockSize, bool light,
                           uint32_t* latency, Allocator* allocator = nullptr);

// Replaces samples[0..min(frames, blockSize)) with the capture's output; the
// rest stay as they were. A block the network refuses is muted. Never
// allocates, locks or waits.
void namRunnerProcess(NamRunner* runner, float* samples, uint32_t frames);

void namFreeRunner(NamRunner* runner);

}  // namespace kv
