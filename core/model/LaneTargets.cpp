#include "core/model/LaneTargets.h"

#include "core/model/SoundRecords.h"

namespace kv {

LaneRange LaneRange::of(uint32_t target, uint8_t laneFlags) {
    static const LaneRange kRanges[kLaneTargetCount] = {
        {0, 127, 0},    {-8192, 8191, 0}, {0, 127, 0},  {0, 127, 0},  {0, 127, 100}, {-64, 63, 0},
        {0, 127, 100},  {-64, 63, 0},     {-12, 12, 0}, {0, 127, 64}, {0, 1000, 500},
    };
    if (target >= kLaneTargetCount) return {0, 0, 0};
    if (target == kTargetCc && (laneFlags & kLaneWide)) return {0, 16383, 0};
    return kRanges[target];
}

}  // namespace kv
