#pragma once

#include <cstdint>

#include "core/smart/DrumPatterns.h"

namespace kv {

// Variants of a groove written into a clip.
constexpr uint32_t kGrooveAsWritten = 0;
constexpr uint32_t kGrooveSparser = 1;
constexpr uint32_t kGrooveBusier = 2;

// The velocity to write at position `at` of a lane's string; 0 for none.
// A fill is always written as it is.
uint32_t grooveStepVelocity(const DrumPattern& pattern, const DrumPatternLane& lane, uint32_t at, uint32_t variant);

// True when no step of the lane whose offset in its bar is a multiple of the
// grid is a rest; true for an empty lane.
bool laneFillsGrid(const DrumPattern& pattern, const DrumPatternLane& lane, int64_t grid);

}  // namespace kv
