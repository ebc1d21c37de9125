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

// Song file key of a target; "" above 10.
const char* laneTargetKey(uint32_t target);
// Target of a song file key (byte comparison); -1 for null or any other text.
int32_t parseLaneTarget(const char* key);

// Targets 6..9 name a drum lane of the track.
inline bool isPerLaneTarget(uint32_t target) { return target >= kTargetLaneVolume && target <= kTargetLaneDecay; }
inline bool isProgramTarget(uint32_t target) { return target == kTargetProgram; }

// Name of a common MIDI controller in the interface language; "" for others.
const char* ccName(uint32_t controller);

// The lane's title in the interface language, cut to fit out (size bytes with
// the NUL): "CC 74 Brightness", "Pitch Bend", "Snare Volume" (name = the
// drum lane's), or for a device parameter lane the name itself; "?" for a
// value that is no target. A null name counts as empty. Answers the full length.
uint32_t laneTitle(uint32_t target, uint32_t controller, const char* name, char* out, uint32_t size);

// Point shapes.
enum PointShape : uint8_t {
    kShapeHold = 0,
    kShapeLinear = 1,
    kShapeCurve = 2,  // with a curvature -100..100
    kShapeSmooth = 3,
};

// How far (0..1) the value has moved from one point's to the next at x (0..1)
// between them.
double automationCurve(uint32_t shape, int32_t curvature, double x);

// a + (b - a) * p / 1000 with p clamped to 0..1000; rounded half up when asked.
float lerpPermille(float a, float b, bool round, int32_t permille);
// Where c lies between a and b in thousandths, clamped to 0..1000; 0 when b
// is not above a.
int32_t fractionPermille(float a, float b, float c);

}  // namespace kv
