#pragma once

#include <cstdint>

namespace kv {

// Smart styles are numbered 1 to 31. Styles 1 to 25 are bands with drum
// grooves; 26 to 31 (Fingerpicking ... Drone) are melodic players without
// grooves, which a drum track cannot take.
constexpr uint32_t kSmartStyleCount = 31;
constexpr uint32_t kFirstMelodicStyle = 26;

inline bool isSmartStyle(uint32_t style) { return style >= 1 && style <= kSmartStyleCount; }
inline bool smartStyleHasGrooves(uint32_t style) { return style >= 1 && style < kFirstMelodicStyle; }

// The English name ("Rock" ... "Drone"); "" outside 1..31.
const char* smartStyleEnglishName(uint32_t style);
// The name in the interface language; "" outside 1..31.
const char* smartStyleName(uint32_t style);

}  // namespace kv
