#pragma once

#include <cstdint>

namespace kv {

constexpr uint8_t kNoChoke = 255;

// The first technique of a drum piece that chokes it (the drum synth's choke
// voice): Choke on the crashes, rides, china and splash, Hand on the piatti.
// kNoChoke for a piece without one or a number that is no piece.
uint8_t chokeTechniqueOf(uint32_t piece);

}  // namespace kv
