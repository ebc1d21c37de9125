#include "core/model/ReadRecords.h"

#include "core/model/RowText.h"

namespace kv {

bool IgnoreZone::isValid(const IgnoreZone& z) {
    if (z.id == 0 || z.sheet == 0 || !isAllZero(z.reserved, sizeof z.reserved)) return false;
    // Written so that NaN fails every comparison.
    return z.x0 >= 0.0f && z.x0 < z.x1 && z.x1 <= 1.0f && z.y0 >= 0.0f && z.y0 < z.y1 && z.y1 <= 1.0f;
}

}  // namespace kv
