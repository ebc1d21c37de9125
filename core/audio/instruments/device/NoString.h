#pragma once

#include <cstdint>

namespace kv {

// A note without a string (or a drum note without a lane), shared by the
// performance's events and the instruments' note records.
constexpr uint8_t kNoString = 255;

}  // namespace kv
