#pragma once

#include <cstdint>

namespace kv {

// The vocabulary of the sound side: every device of a graph is one of these
// kinds, and its row keeps the kind's parameter values in table order and units.
enum DeviceKind : uint8_t {
    kDeviceDrive = 1,
    kDeviceAmp = 2,
    kDeviceReverb = 3,
    kDeviceCompressor = 4,
    kDeviceSource = 5,
    kDeviceOutput = 6,
    kDeviceMix = 7,
    kDeviceDelay = 8,
    kDeviceChorus = 9,
    kDeviceWah = 10,
    kDeviceEq = 11,
    kDevicePhaser = 12,
    kDeviceFlanger = 13,
    kDeviceCrusher = 14,
    kDeviceTremolo = 15,
    kDeviceAutoFilter = 16,
    kDeviceWidener = 17,
    kDeviceHall = 18,
    kDeviceDuck = 19,
    kDeviceDynEq = 20,
    kDeviceImpulse = 21,
    kDevicePlugin = 22,
    kDeviceCapture = 23,
    kDeviceTape = 24,
    kDeviceVinyl = 25,
    kDeviceClipper = 26,
};

constexpr uint32_t kDeviceKindCount = 26;

// One parameter of a kind. A choice parameter (choiceCount > 0) holds a whole
// number; its text is the choice at (value - min).
struct DeviceParam {
    const char* name;   // key, unique within the kind; never translated
    const char* label;  // English
    const char* unit;   // "" or "dB", "Hz", "ms", "s", "%", "st", "ct", ":1", "oct"
    float min;
    float max;
    float defaultValue;
    const char* const* choices;  // English, null when none
    uint32_t choiceCount;
};

struct DeviceKindInfo {
    const char* name;   // key used by files and the Assistant, lower-case
    const char* label;  // English
    uint32_t paramCount;
    const DeviceParam* params;  // null when paramCount is 0
    uint8_t inputs;   // a wire's toPort must be below this
    uint8_t outputs;  // a wire's fromPort must be below this
    uint8_t fixed;    // Source and Output: once per graph, never added, removed or bypassed
    uint8_t stereo;   // output is always two channels
};

// The constant row of a kind 1..26; null for 0 and anything above 26. Any thread.
const DeviceKindInfo* deviceKindInfo(uint32_t kind);

// The same row with labels and choice texts in the interface language. UI
// thread only; the pointers stay valid until the language changes.
const DeviceKindInfo* localizedDeviceKindInfo(uint32_t kind);

// The kind whose key is exactly `name` (case matters); 0 for null or unknown.
uint32_t deviceKindByName(const char* name);

// Position of the parameter `name` in the kind's list; -1 for an unknown
// name, a null name, the Output and kinds outside 1..26.
int32_t deviceParamIndex(uint32_t kind, const char* name);

// The choice text a value of a choice parameter shows; null when the
// parameter has no choices or the value names no choice.
const char* deviceParamChoiceText(const DeviceParam& param, float value);

}  // namespace kv
