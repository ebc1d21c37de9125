#pragma once

#include <cstdint>

#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/audio/instruments/kits/SampleKit.h"

namespace kv {

constexpr uint32_t kKitPlayerVoices = 256;
constexpr uint32_t kKitPlayerSeed = 625341585;

// The drum-kit sample player: one kit per channel, every hit plays all the
// kit's microphones. inner (may be null) is the drum synth that plays what
// the kits lack; the player owns and destroys it. seed 0 means the default.
InstrumentDevice* createKitPlayer(Allocator* allocator, float sampleRate, uint32_t maxBlock,
                                  SampleKit* const kits[16], uint32_t seed, InstrumentDevice* inner);

// Frames of streamed samples that were not delivered in time, since creation.
uint32_t kitPlayerMisses(const InstrumentDevice* player);

}  // namespace kv
