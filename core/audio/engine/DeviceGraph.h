#pragma once

// One owner's device graph (a track, a bus or the master) made ready for the
// audio thread: nodes in run order, one processor each, every buffer and delay
// ring laid out in advance. Made and destroyed on the UI thread; run on the
// audio thread, where nothing here allocates, locks or waits.

#include <cstdint>

namespace kv {

struct Allocator;
struct Document;
struct Processor;

constexpr uint32_t kGraphInputs = 16;
constexpr uint32_t kGraphStems = 16;

struct GraphNode {
    int32_t id;
    uint8_t kind;
    uint8_t channels;  // output channels, 1 or 2
    uint8_t bypassed;
    uint8_t lent;  // a newer graph borrowed this node's plugin: 1 with this wrapper, 2 wrapped anew
    int8_t inputSource[kGraphInputs];  // run position feeding each input port, -1 none
    uint8_t inputPort[kGraphInputs];   // the source's output port of that wire
    float gains[kGraphInputs];         // mix nodes: linear gain per input
    Processor* instance;
    float* out[2];
    uint32_t nodeLatency;
    uint8_t pluginStatus;
    uint8_t reusedFrom;  // 255 none
    float* delayRings[kGraphInputs];  // mix nodes: left ring then right ring
    uint32_t inputDelay[kGraphInputs];
    uint32_t ringPosition[kGraphInputs];
};

struct DeviceGraph {
    Allocator* allocator;
    uint32_t blockSize;
    uint32_t nodeCount;
    uint8_t sourceChannels;
    uint8_t stemCount;
    uint8_t stemsOn;
    uint8_t laneMap[256];
    float* const* inputs;
    float* stemInterleaved[kGraphStems];
    float* stemPlanar[kGraphStems][2];
    float* stemBlock;
    uint32_t stemBlockLength;
    int32_t outputSource;
    float* outputBlock;
    uint32_t outputBlockLength;
    uint32_t latency;
    float* scratch;
    uint32_t delayLength;
    float* delayBlock;
    GraphNode nodes[64];
};

struct GraphCompileOptions {
    uint8_t offline;
    DeviceGraph* current;
    const char* engineName;
};

// FNV-1a 64 over what a rebuild depends on: the node rows' ids, kinds and
// bypass flags, the parameters that change a processor's make-up, whether
// plugins may play (host generation and status, the song's suspension), and
// the wires. Other parameter values travel as parameter commands. UI thread.
uint64_t graphFingerprint(const Document* doc, int32_t owner, uint32_t sourceChannels);

// The owner's graph ready to run, or null when the owner has no valid patch,
// no working device (all fixed, mix or bypassed) or memory runs out: the slot
// then plays dry. Plugin nodes borrow their instances from options->current
// when it holds them, else get new ones from the plugin host. UI thread.
DeviceGraph* compileDeviceGraph(const Document* doc, int32_t owner, uint32_t sourceChannels, Allocator* allocator,
                                double sampleRate, uint32_t blockSize, bool kitFlag,
                                const GraphCompileOptions* options);

// Destroys every instance not lent to a newer graph, the buffers and the
// graph; null is ignored. UI thread.
void destroyDeviceGraph(DeviceGraph* graph);

// Undoes the loans of a graph that never reached the audio thread, then
// destroys it. UI thread.
void handBackDeviceGraph(DeviceGraph* graph, DeviceGraph* current);

// Audio thread: a mix node's input gain in dB for index 0..15, else the
// processor's own parameter. Out-of-range positions are ignored.
void setNodeParameter(DeviceGraph* graph, uint32_t position, uint32_t index, float value);

// Audio thread: one run of at most blockSize frames, in place on the input
// channel pointers (planar). The output replaces the first one or two input
// channels; their count comes back through `channels`.
void compileDeviceGraphRun(DeviceGraph* graph, float* const* inputs, uint32_t frames, int32_t* channels);

}  // namespace kv
