#pragma once

#include <cstdint>

namespace kv {

// A built-in setting of the amp device: its 23 parameters in the kind's
// order (voicing ... micplace); the 24th value is 0.
struct AmpPreset {
    const char* name;  // English; also the undo name of applying it
    float values[24];
};

constexpr uint32_t kAmpPresetCount = 22;
constexpr uint32_t kAmpPresetValues = 23;

uint32_t ampPresetCount();
// The row; row 0 for an index past the table.
const AmpPreset& ampPreset(uint32_t index);
// The name in the interface language; row 0's past the table.
const char* ampPresetLabel(uint32_t index);
// Index of the first row named exactly so; -1 for none or null.
int32_t ampPresetByName(const char* name);

}  // namespace kv
