#include <cmath>

#include "core/model/RowText.h"
#include "core/model/TrackRecords.h"

namespace kv {

bool ClipMods::isEmpty(const ClipMods& m) { return isAllZero(&m, sizeof m); }

double ClipMods::gainAt(const ClipMods& m, int64_t clipLength, double position) {
    double g = std::pow(10.0, double(m.gain) / 200.0);
    if (m.fadeIn > 0 && position < double(m.fadeIn)) g *= position > 0.0 ? position / double(m.fadeIn) : 0.0;
    double left = double(clipLength) - position;
    if (m.fadeOut > 0 && left < double(m.fadeOut)) g *= left > 0.0 ? left / double(m.fadeOut) : 0.0;
    return g;
}

uint32_t ClipMods::velocityAt(const ClipMods& m, int64_t clipLength, double position, uint32_t velocity) {
    if (m.velocityStart == 0 && m.velocityEnd == 0) return velocity;
    double t = clipLength >= 1 ? position / double(clipLength) : 0.0;
    if (!(t > 0.0)) t = 0.0;  // also a position that is not a number
    if (t > 1.0) t = 1.0;
    double percent = double(m.velocityStart) + t * double(m.velocityEnd - m.velocityStart);
    double v = std::round((percent + 100.0) * double(velocity) / 100.0);
    return v < 1.0 ? 1 : v > 127.0 ? 127 : uint32_t(v);
}

}  // namespace kv
