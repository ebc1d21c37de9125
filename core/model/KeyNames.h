#pragma once

#include <cstdint>

namespace kv {

// The name of a key (fifths -7..7, sharps positive; others count as 0) in the
// current note names, "m" after a minor key when it fits: "B♭", "Am", "F♯".
// Answers the bytes written.
uint32_t keyName(int32_t fifths, bool minor, char* out, uint32_t size);

}  // namespace kv
