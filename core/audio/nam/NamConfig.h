#pragma once

#include <cstdint>

#include "core/audio/nam/NamModel.h"
#include "core/base/Arena.h"

namespace kv {

struct JsonNode;

enum NamActType : uint8_t {
    kNamActIdentity = 0,
    kNamActTanh,
    kNamActReLU,
    kNamActSigmoid,
    kNamActLeakyReLU,
    kNamActHardtanh,
    kNamActSiLU,
    kNamActSoftsign,
    kNamActHardswish,
};

struct NamActivation {
    uint8_t type;
    float slope;  // LeakyReLU only
};

struct NamLayerConfig {
    uint32_t kernel;
    uint32_t dilation;
    NamActivation activation;
    bool gated;  // tanh-style activation times a sigmoid gate over twice the channels
};

struct NamLayerArrayConfig {
    uint32_t inputSize;
    uint32_t conditionSize;
    uint32_t channels;
    uint32_t headOut;
    uint32_t headKernel;  // 1 for the plain head rechannel
    bool headBias;
    NamLayerConfig* layers;
    uint32_t layerCount;
};

struct NamWaveNetConfig {
    NamLayerArrayConfig* arrays;
    uint32_t arrayCount;
    JsonNode* conditionModel;  // a model whose outputs condition every layer, or null (the input does)
    uint32_t conditionChannels;
    bool slimmable;  // layers that could run narrower; we run them at full width
};

struct NamLstmConfig {
    uint32_t inputSize;
    uint32_t hidden;
    uint32_t layers;
};

struct NamLinearConfig {
    uint32_t taps;
    bool bias;
};

// What a model object asks to be built, with the weight count that shape
// needs; arrays live in the arena.
struct NamArchitecture {
    uint8_t kind;  // NamNetKind
    double sampleRate;  // -1 when not stated
    int64_t weightCount;
    uint32_t outputs;  // channels of the network's output
    uint32_t prewarm;  // frames of silence that settle the network
    NamWaveNetConfig wavenet;
    NamLstmConfig lstm;
    NamLinearConfig linear;
};

// Reads "version", "architecture", "config" and "sample_rate" of a model
// object. kNamUnsupported for versions, architectures and layer features we
// do not run; kNamUnreadable for missing or inconsistent sizes, a network
// that is not one channel in and one out, or work memory past our bounds.
NamModelError parseNamArchitecture(JsonNode* model, NamArchitecture* out, Arena* arena);

// A file's number as a float, clamped into the float range (a weight of
// 1e39 is a broken file, not undefined behaviour).
inline float namFloat(double v) {
    constexpr double kMax = 3.4028234663852886e38;
    return float(v > kMax ? kMax : (v < -kMax ? -kMax : v));
}

// Major and minor of a "major.minor.patch" text; false when it is not one.
bool parseNamVersion(const char* text, int* major, int* minor);

}  // namespace kv
