#include "core/model/TrackRecords.h"

#include <cmath>
#include <cstring>

#include "core/model/RowText.h"

namespace kv {

const char* trackKindKey(uint8_t kind) {
    static const char* const kKeys[kTrackKindCount] = {"strings", "drums", "keys", "audio", "chords"};
    return kind < kTrackKindCount ? kKeys[kind] : "";
}

const char* trackKindLabel(uint8_t kind) {
    static const char* const kLabels[kTrackKindCount] = {"Strings", "Drums", "Keys", "Audio", "Chords"};
    return kind < kTrackKindCount ? kLabels[kind] : "";
}

bool Track::hasPad(const Track& t, uint32_t digit, bool second) {
    uint32_t pad = digit % 10 + (second ? 10 : 0);
    uint32_t mask = t.padMask;
    return (mask >> pad) & 1;
}

int32_t Track::laneOfPiece(const Track& t, uint32_t piece) {
    uint32_t n = t.count < kMaxDrumLanes ? t.count : kMaxDrumLanes;
    for (uint32_t i = 0; i < n; ++i)
        if (t.laneElement[i] == piece) return static_cast<int32_t>(i);
    return -1;
}

bool ClipMods::isValid(const ClipMods& m, int64_t clipLength) {
    if (m.gain < -600 || m.gain > 120) return false;
    if (m.transpose < -24 || m.transpose > 24) return false;
    if (m.velocityStart < -100 || m.velocityStart > 100) return false;
    if (m.velocityEnd < -100 || m.velocityEnd > 100) return false;
    if (!isAllZero(m.reserved, sizeof m.reserved)) return false;
    if (m.fadeIn < 0 || m.fadeOut < 0) return false;
    // Written so that no sum can overflow.
    return m.fadeIn <= clipLength && m.fadeOut <= clipLength - m.fadeIn;
}

bool ClipRead::isValid(const ClipRead& r) {
    if (r.sheet == 0) {
        return r.page == 0 && r.part == 0 && r.voice == 0 && r.reads == 0 && r.reserved == 0 && r.region[0] == 0.0f &&
               r.region[1] == 0.0f && r.region[2] == 0.0f && r.region[3] == 0.0f;
    }
    if (r.voice > 3 || r.reads == 0 || r.reserved != 0) return false;
    for (float v : r.region)
        if (!std::isfinite(v)) return false;
    if (r.region[2] > r.region[0] && !(r.region[3] > r.region[1])) return false;
    return true;
}

bool ClipRead::matches(const ClipRead& a, const ClipRead& b) {
    if (a.sheet == 0 || a.sheet != b.sheet || a.page != b.page) return false;
    bool aRegion = a.region[2] > a.region[0];
    bool bRegion = b.region[2] > b.region[0];
    if (!aRegion && !bRegion) return true;
    if (aRegion != bRegion) return false;
    double ox = double(std::fmin(a.region[2], b.region[2])) - std::fmax(a.region[0], b.region[0]);
    double oy = double(std::fmin(a.region[3], b.region[3])) - std::fmax(a.region[1], b.region[1]);
    if (!(ox > 0.0) || !(oy > 0.0)) return false;
    double overlap = ox * oy;
    double areaA = (double(a.region[2]) - a.region[0]) * (double(a.region[3]) - a.region[1]);
    double areaB = (double(b.region[2]) - b.region[0]) * (double(b.region[3]) - b.region[1]);
    return overlap >= 0.9 * areaA && overlap >= 0.9 * areaB;
}

void ClipContent::setName(char (&name)[32], const char* text) { setRowText(name, text); }

}  // namespace kv
