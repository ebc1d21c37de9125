#include "core/midi/HiHatPedal.h"

namespace kv {

uint32_t hiHatTechniqueOfPedal(uint32_t value) {
    if (value >= 90) return kHiHatClosed;
    if (value < 30) return kHiHatOpen;
    return kHiHatHalf;
}

}  // namespace kv
