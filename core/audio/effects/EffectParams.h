#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "core/audio/effects/Processor.h"
#include "core/base/Allocator.h"

namespace kv {

// A parameter value made safe by the kind table: not finite gives the
// default, then clamped into the range, a choice rounded to a whole number.
float sanitizeEffectParam(uint32_t kind, uint32_t index, float value);
// The kind's parameters from values (null: the defaults) through the same rule.
void sanitizeEffectParams(uint32_t kind, const float* values, float* out, uint32_t count);
// Stores value at index and makes all count stored values safe again;
// false (nothing stored) for an index at or beyond count.
bool storeEffectParam(uint32_t kind, float* params, uint32_t count, uint32_t index, float value);
// Six values (null: the defaults): not finite gives the default, then
// clamped into the range; nothing is rounded.
void readSixParams(uint32_t kind, const float* values, float out[6]);
// Clamped into the range of the kind's parameter, never rounded.
float clampEffectParam(uint32_t kind, uint32_t index, float value);

// Sample blocks of floats with alignment 16, cleared; null when memory runs out.
float* allocSamples(Allocator* allocator, uint32_t count);
void freeSamples(Allocator* allocator, float* samples, uint32_t count);

// A cleared object of type T whose first member is the Processor header,
// with its allocator and rate stored; null when memory runs out.
template <typename T>
T* allocEffect(Allocator* allocator, float sampleRate) {
    Allocator* a = allocatorOrDefault(allocator);
    void* block = a->alloc(a->user, sizeof(T), 16);
    if (!block) return nullptr;
    std::memset(block, 0, sizeof(T));
    T* fx = new (block) T;
    fx->header.allocator = a;
    fx->header.sampleRate = sampleRate;
    fx->header.self = fx;
    return fx;
}

// Points the header at T's kind and its static process, setParam, reset and
// destroy.
template <typename T>
void fillEffectHeader(T* fx, uint32_t kind) {
    fx->header.kind = kind;
    fx->header.process = T::process;
    fx->header.setParam = T::setParam;
    fx->header.reset = T::reset;
    fx->header.destroy = T::destroy;
}

// Whether the first two channels (the first twice when there is one) hold
// only zeros; a NaN counts as sound.
inline bool isSilentBlock(float* const* buffers, uint32_t channels, uint32_t frames) {
    const float* a = buffers[0];
    const float* b = channels >= 2 ? buffers[1] : buffers[0];
    for (uint32_t i = 0; i < frames; ++i)
        if (!(a[i] == 0.0f && b[i] == 0.0f)) return false;
    return true;
}

template <typename T>
void freeEffect(T* fx) {
    Allocator* a = fx->header.allocator;
    fx->~T();
    a->free(a->user, fx, sizeof(T));
}

}  // namespace kv
