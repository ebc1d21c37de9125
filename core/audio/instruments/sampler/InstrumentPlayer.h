#pragma once

#include <cstdint>

#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/audio/instruments/kits/SampleKit.h"

namespace kv {

constexpr uint32_t kInstrumentPlayerVoices = 128;
constexpr uint32_t kInstrumentPlayerSeed = 1013904242;

// The melodic sample-instrument player: one sampled instrument per channel,
// zones by key, articulation and velocity, looped and enveloped. seed 0
// means the default; maxBlock 0 means 512. stringSynth (may be null) plays
// what guitar kits cannot: dead notes without samples and string noises; the
// player owns and destroys it.
InstrumentDevice* createInstrumentPlayer(Allocator* allocator, float sampleRate, uint32_t maxBlock,
                                         SampleKit* const kits[16], uint32_t seed,
                                         InstrumentDevice* stringSynth = nullptr);

}  // namespace kv
