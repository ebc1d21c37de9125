#pragma once

#include <cstdint>

namespace kv {

// Longest text formatJsonNumber writes (it never writes more than this).
constexpr uint32_t kJsonNumberMax = 32;

// The house form of a number: the shortest "%.*f" text that reads back as x
// for 0 and 1e-5 <= |x| < 1e15, else the shortest "%.*g" text; negative zero
// and non-finite values are written as 0. Writes no NUL; answers the length.
uint32_t formatJsonNumber(double x, char* out);

// Decimal form of a signed integer ("%lld"); at most 20 bytes, no NUL.
uint32_t formatJsonInteger(int64_t value, char* out);

}  // namespace kv
