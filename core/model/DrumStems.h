#pragma once

#include <cstdint>

namespace kv {

struct PedalState;

// A drum track's stems: 8 grouped or 16 detailed, each detailed stem inside one grouped stem.
constexpr uint32_t kGroupedStems = 8;
constexpr uint32_t kDetailedStems = 16;

uint32_t stemCount(bool detailed);
// English name; "" beyond the layout.
const char* stemName(bool detailed, uint32_t stem);
// The name translated.
const char* stemLabel(bool detailed, uint32_t stem);
// The grouped stem holding a detailed stem; Percussion for numbers past the layout.
uint32_t groupedStemOf(uint32_t detailedStem);
// The stem a drum piece sounds on.
uint32_t stemOfPiece(bool detailed, uint32_t piece);

// Linear gain of a note velocity: (velocity / 100)².
float velocityGain(uint32_t velocity);

// A hi-hat stroke follows the pedal of its channel once that channel has sent
// one; every other stroke keeps its technique.
uint32_t hiHatTechniqueForChannel(const PedalState* pedals, uint32_t channel, uint32_t piece, uint32_t technique);

// The 0-based MIDI channel of the n-th part, stepping over the drum channel (index 9).
uint32_t midiChannelSkippingDrums(uint32_t part);

}  // namespace kv
