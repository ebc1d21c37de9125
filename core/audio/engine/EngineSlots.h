#pragma once

#include <cstdint>

namespace kv {

// The engine's instrument slots by what plays in them, for code that does
// not take the instruments' own header.
enum EngineSlot : uint8_t {
    kSlotStrings = 0,
    kSlotSoundFont = 1,
    kSlotDrumSynth = 2,
    kSlotSoundFontDrums = 3,
    kSlotPatchSynth = 4,
    kSlotDrumKit = 5,
    kSlotSampledInstrument = 6,
    kSlotClips = 7,
    kSlotSpare = 8,
};

}  // namespace kv
