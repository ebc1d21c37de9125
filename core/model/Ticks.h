#pragma once

#include <cstdint>

namespace kv {

// Song time: 960 ticks to a quarter note, 3840 to a whole note.
constexpr int64_t kTicksPerQuarter = 960;
constexpr int64_t kTicksPerWhole = 3840;

}  // namespace kv
