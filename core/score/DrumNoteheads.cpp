#include "core/score/DrumNoteheads.h"

#include "core/model/DrumPieces.h"

namespace kv {

namespace {

constexpr uint8_t kShapeOfClass[8] = {0, 2, 1, 1, 3, 1, 2, 4};
constexpr uint32_t kHiHat = 2;

}  // namespace

uint8_t drumNoteheadOfVariant(uint32_t headCode) { return headCode < 8 ? kShapeOfClass[headCode] : 0; }

uint8_t drumNotehead(uint32_t piece, int32_t technique, uint8_t* mark) {
    *mark = kHiHatMarkNone;
    uint32_t t = technique < 0 ? 0 : uint32_t(technique);
    if (piece == kHiHat && t <= 1) {
        *mark = t == 1 ? kHiHatMarkOpen : kHiHatMarkClosed;
        return 1;
    }
    const DrumPiece* p = drumPiece(piece);
    if (!p || t >= p->techniqueCount) return 0;
    return drumNoteheadOfVariant(p->techniques[t].notehead);
}

}  // namespace kv
