#include "core/midi/DrumChoke.h"

#include "core/model/DrumPieces.h"

namespace kv {

namespace {
constexpr uint8_t kChokeVoice = 11;
}  // namespace

uint8_t chokeTechniqueOf(uint32_t piece) {
    const DrumPiece* p = drumPiece(piece);
    if (!p) return kNoChoke;
    for (uint32_t i = 0; i < p->techniqueCount && i < kMaxDrumTechniques; ++i)
        if (p->techniques[i].voice == kChokeVoice) return uint8_t(i);
    return kNoChoke;
}

}  // namespace kv
