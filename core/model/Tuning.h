#pragma once

#include <cstdint>

namespace kv {

// A fretted instrument's strings: the layout of a track row's count and tuning.
struct Tuning {
    uint8_t stringCount;  // 1..16
    uint8_t pitches[16];  // open strings from the highest down; the rest 0
};

constexpr uint32_t kTuningPresetCount = 13;

// Fills the preset (0..12) and answers out; any other number is fatal.
Tuning* tuningPreset(Tuning* out, uint32_t preset);
// The untranslated name; "" above 12.
const char* tuningEnglishName(uint32_t preset);
// The name in the interface language; "" above 12.
const char* tuningName(uint32_t preset);

}  // namespace kv
