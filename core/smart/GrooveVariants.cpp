#include "core/smart/GrooveVariants.h"

#include <cstring>

namespace kv {

namespace {

bool cymbalLike(uint8_t piece) {
    return piece == kPieceRide || piece == kPieceHihat || piece == kPieceRide2 || piece == kPieceShaker;
}

int64_t stepTicks(const DrumPattern& p) { return int64_t(p.eighths) * 480 / p.steps; }

// A lane of the pattern with that piece hits the step of the bar.
bool pieceHits(const DrumPattern& p, uint8_t piece, uint32_t barBase, uint32_t step) {
    for (uint32_t l = 0; l < p.laneCount; ++l)
        if (p.lanes[l].piece == piece && drumLaneVelocity(p.lanes[l], barBase + step)) return true;
    return false;
}

}  // namespace

bool laneFillsGrid(const DrumPattern& pattern, const DrumPatternLane& lane, int64_t grid) {
    const uint32_t n = uint32_t(std::strlen(lane.steps));
    const int64_t step = stepTicks(pattern);
    for (uint32_t i = 0; i < n; ++i)
        if ((int64_t(i % pattern.steps) * step) % grid == 0 && lane.steps[i] == '.') return false;
    return true;
}

uint32_t grooveStepVelocity(const DrumPattern& p, const DrumPatternLane& lane, uint32_t at, uint32_t variant) {
    const uint32_t plain = drumLaneVelocity(lane, at);
    if (p.fill || (variant != kGrooveSparser && variant != kGrooveBusier)) return plain;
    const int64_t step = stepTicks(p);
    const int64_t offset = int64_t(at % p.steps) * step;
    if (variant == kGrooveSparser) {
        if (plain <= 49) return 0;
        if (cymbalLike(lane.piece)) {
            bool offEighths = false;
            const uint32_t n = uint32_t(std::strlen(lane.steps));
            for (uint32_t i = 0; i < n; ++i)
                if (drumStepVelocity(lane.steps[i]) && (int64_t(i % p.steps) * step) % 480 != 0) offEighths = true;
            return offset % (offEighths ? 480 : 960) == 0 ? plain : 0;
        }
        if (lane.piece == kPieceKick) return offset % 960 == 0 ? plain : 0;
        return plain;
    }
    if (plain) return plain;
    const uint32_t n = uint32_t(std::strlen(lane.steps));
    if (at >= n) return 0;
    if (cymbalLike(lane.piece) && lane.technique == 0 && p.steps % 4 == 0) {
        if (laneFillsGrid(p, lane, 480) && step == 240) return 58;
        if (laneFillsGrid(p, lane, 960) && offset % 480 == 0) return 58;
        return 0;
    }
    if (p.steps != 16 || p.eighths != 8) return 0;
    const uint32_t s = at % 16, base = at - s;
    if (lane.piece == kPieceSnare && (s == 3 || s == 6 || s == 10 || s == 15)) {
        const bool beforeEmpty = !drumLaneVelocity(lane, at - 1);
        const bool afterEmpty = s == 15 || !drumLaneVelocity(lane, at + 1);
        return beforeEmpty && afterEmpty ? 36 : 0;
    }
    if (lane.piece == kPieceKick && s == 14) {
        for (uint32_t k = 13; k <= 15; ++k)
            if (pieceHits(p, kPieceKick, base, k) || pieceHits(p, kPieceSnare, base, k)) return 0;
        return 84;
    }
    return 0;
}

}  // namespace kv
