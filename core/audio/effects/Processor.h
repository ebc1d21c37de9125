#pragma once

#include <cstdint>

namespace kv {

struct Allocator;
struct EngineTransport;

// The header every chain device's DSP object starts with; its private state
// follows. Polymorphism goes through the callbacks, each given `self`.
// Between create and destroy only the audio thread calls process, setParam,
// keyNote and reduction, one call at a time, and none of them may allocate,
// lock or wait.
struct Processor {
    void* self;
    uint32_t kind;     // device kind 1..26
    uint32_t latency;  // samples by which the device delays its signal
    // In place on one block; with one channel only buffers[0] is touched.
    void (*process)(void* self, float** buffers, uint32_t channels, uint32_t frames);
    // A parameter by its index in the kind table, in the table's unit; an
    // index the kind does not have is ignored.
    void (*setParam)(void* self, uint32_t index, float value);
    // Clears the audio state; coefficients and parameters stay.
    void (*reset)(void* self);
    // Frees the object and its buffers through `allocator`.
    void (*destroy)(void* self);
    // The engine's transport; creators leave it null, the engine sets it when
    // it installs a compiled graph.
    const EngineTransport* transport;
    // Optional: told of each note that starts while the song plays (track
    // id, drum piece or 255, velocity / 127). Duck and dynamic EQ only.
    void (*keyNote)(void* self, uint32_t track, uint8_t piece, float velocity);
    // Optional: the current gain reduction in dB, 0 or more.
    float (*reduction)(void* self);
    Allocator* allocator;
    float sampleRate;
};

struct PatchNode;

// A new processor for the row's kind with the row's parameter values, from
// the allocator (the default one when null); null for the kinds the engine
// handles itself (source, output, mix, plugin), for kinds outside 1..26, for
// kinds whose processor is made elsewhere or not available, and when memory
// runs out.
Processor* createProcessor(Allocator* allocator, double sampleRate, const PatchNode& node);

// Whether createProcessor makes a processor for the kind.
bool hasBuiltInProcessor(uint32_t kind);

}  // namespace kv
