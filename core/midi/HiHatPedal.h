#pragma once

#include <cstdint>

namespace kv {

// What MIDI input remembers of the hi-hat pedal (controller 4): the last value
// of each input channel 0..15 and which channels have sent one.
struct PedalState {
    uint8_t hihatPedal[16];
    uint16_t pedalSeen;
};

constexpr uint32_t kHiHatClosed = 0;
constexpr uint32_t kHiHatOpen = 1;
constexpr uint32_t kHiHatHalf = 2;

// The hi-hat technique a pedal position asks for: Closed from 90, Open below 30, else Half.
uint32_t hiHatTechniqueOfPedal(uint32_t value);

}  // namespace kv
