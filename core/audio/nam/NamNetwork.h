#pragma once

#include <cstdint>

#include "core/audio/nam/NamModel.h"
#include "core/base/Arena.h"

namespace kv {

struct JsonNode;

enum NamNetKind : uint8_t { kNamWaveNet = 1, kNamLstm = 2, kNamLinear = 3, kNamSlimmableContainer = 4 };

struct NamWaveNet;
struct NamLstm;
struct NamLinear;
struct NamNet;

struct NamContainer {
    uint32_t count;
    uint32_t active;
    float* maxValues;  // ascending size thresholds, one a submodel
    NamNet** models;
};

// One running network. Everything (weights and work buffers) lives in the
// arena; buffers are sized by namNetReset, off the audio thread.
struct NamNet {
    Arena arena;
    uint8_t kind;
    bool slimmable;          // a container of sizes, or a WaveNet with slimmable layers
    double expectedSampleRate;  // -1 when the file states none
    uint32_t maxFrames;      // 0 until namNetReset
    uint32_t prewarmFrames;  // samples of silence that settle the start-up transient
    union {
        NamWaveNet* wavenet;
        NamLstm* lstm;
        NamLinear* linear;
        NamContainer* container;
    };
};

// Builds the network of a model object ("architecture", "config",
// "weights"). Null with the reason: kNamUnsupported for an architecture,
// version or layer feature we do not run, kNamUnreadable for a config or
// weight count that does not fit, kNamOutOfMemory.
NamNet* buildNamNet(Allocator* allocator, JsonNode* model, NamModelError* error);
void freeNamNet(NamNet* net);

// Sizes the work buffers for blocks of up to maxFrames and clears the
// state, then plays the start-up transient out on silence. Allocates; false
// when memory ran out.
bool namNetReset(NamNet* net, uint32_t maxFrames);

// Output for every frame; false (output untouched) when frames exceed the
// size given to namNetReset. Never allocates, locks or waits.
bool namNetProcess(NamNet* net, const float* input, float* output, uint32_t frames);

// 0 is the smallest size, 1 the full one; only containers change.
void namNetSetSize(NamNet* net, double size);

// Tests: while on, Eigen's heap use inside namNetProcess is counted (one
// process at a time); namNetHeapFaults answers the count, 0 being the goal.
void namNetCheckHeap(bool on);
uint64_t namNetHeapFaults();

}  // namespace kv
