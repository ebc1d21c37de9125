#pragma once

#include <cstdint>

namespace kv {

// What an automation lane's points control.
enum LaneTarget : uint8_t {
    kTargetCc = 0,
    kTargetPitchBend = 1,
    kTargetPressure = 2,
    kTargetProgram = 3,
    kTargetVolume = 4,
    kTargetPan = 5,
    kTargetLaneVolume = 6,
    kTargetLanePan = 7,
    kTargetLaneTune = 8,
    kTargetLaneDecay = 9,
    kTargetNode = 10,
};
constexpr uint32_t kLaneTargetCount = 11;

// Value range of a target: minimum, maximum, default.
struct LaneRange {
    int32_t minimum;
    int32_t maximum;
    int32_t defaultValue;

    // The range under the lane's flags (a wide controller spans 14 bits);
    // 0..0 for a value that is no target.
    static LaneRange of(uint32_t target, uint8_t laneFlags);
};

// Targets 6..9 name a drum lane of the track.
inline bool isPerLaneTarget(uint32_t target) { return target >= kTargetLaneVolume && target <= kTargetLaneDecay; }
inline bool isProgramTarget(uint32_t target) { return target == kTargetProgram; }

}  // namespace kv
