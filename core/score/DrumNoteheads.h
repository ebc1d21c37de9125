#pragma once

#include <cstdint>

namespace kv {

// The score's notehead shape for a drum technique's notehead class:
// 0 -> 0, 1 and 6 -> 2, 2, 3 and 5 -> 1, 4 -> 3, 7 -> 4; any other class -> 0.
uint8_t drumNoteheadOfVariant(uint32_t headCode);

// Hi-hat marks above a drum note.
constexpr uint8_t kHiHatMarkNone = 0;
constexpr uint8_t kHiHatMarkOpen = 1;
constexpr uint8_t kHiHatMarkClosed = 2;

// The notehead of a hit on a drum piece with a technique (negative as 0): the
// technique's shape, 0 for a technique the piece lacks. The hi-hat's Closed and
// Open hits take shape 1 and, in *mark, the closed or open mark; every other
// hit gets no mark.
uint8_t drumNotehead(uint32_t piece, int32_t technique, uint8_t* mark);

}  // namespace kv
