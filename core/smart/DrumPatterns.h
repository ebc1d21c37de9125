#pragma once

#include <cstdint>

namespace kv {

// Drum piece numbers the patterns and the band's drummer use.
constexpr uint8_t kPieceCrash = 0;
constexpr uint8_t kPieceRide = 1;
constexpr uint8_t kPieceHihat = 2;
constexpr uint8_t kPieceSnare = 3;
constexpr uint8_t kPieceTomHigh = 4;
constexpr uint8_t kPieceTomMid = 5;
constexpr uint8_t kPieceFloorTom = 6;
constexpr uint8_t kPieceKick = 7;
constexpr uint8_t kPieceHihatFoot = 8;
constexpr uint8_t kPieceRide2 = 12;
constexpr uint8_t kPieceClap = 17;
constexpr uint8_t kPieceCongaHigh = 29;
constexpr uint8_t kPieceCongaLow = 30;
constexpr uint8_t kPieceShaker = 46;

struct DrumPatternLane {
    uint8_t piece;
    uint8_t technique;
    const char* steps;  // steps x bars characters
};

// One groove or fill: a step lasts eighths x 480 / steps ticks.
struct DrumPattern {
    const char* name;  // English, also the translation source
    uint8_t fill;
    uint8_t steps;  // steps in one bar
    uint8_t bars;
    uint8_t eighths;
    uint8_t laneCount;
    DrumPatternLane lanes[8];
};

constexpr uint32_t kDrumPatternCount = 44;

uint32_t drumPatternCount();
// Row i; row 0 (Rock) for i of 44 or more.
const DrumPattern* drumPattern(uint32_t i);
// The row's name in the interface language.
const char* drumPatternLabel(uint32_t i);
// The first row with exactly that name, or null.
const DrumPattern* drumPatternByName(const char* name);
// Velocity of a step character: '.' none, 'x' 92, 'X' 118, 'g' 38,
// '1'..'9' 30 to 126; 0 for no hit.
uint32_t drumStepVelocity(char c);
// The velocity of position `at` of a lane's string, 0 past its end.
uint32_t drumLaneVelocity(const DrumPatternLane& lane, uint32_t at);

}  // namespace kv
