#pragma once

// Bidirectional levels of one line of text, found with FriBidi: the
// paragraph takes the direction of its first strong character (left to
// right when there is none), and trailing white space returns to the
// paragraph's level, as the line's last step wants.

#include <cstdint>
#include <vector>

namespace kv {

// levels gets one level per code point; answers the paragraph level (0 or 1).
uint8_t bidiLevels(const std::vector<uint32_t>& codePoints, std::vector<uint8_t>* levels);

// The visual order of spans whose levels are given in text order: at each
// level from the highest down to the lowest odd one, every stretch of spans
// at that level or above is reversed. order gets span indices, left first.
void visualOrder(const std::vector<uint8_t>& spanLevels, std::vector<uint32_t>* order);

}  // namespace kv
