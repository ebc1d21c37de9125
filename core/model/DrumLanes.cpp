#include "core/model/DrumPieces.h"

namespace kv {

namespace {

constexpr uint32_t kStandardKitPieces = 9;  // pieces 0..8
constexpr uint32_t kPieceNumbers = 256;

}  // namespace

uint32_t lanesForPieces(const bool* used, uint8_t* out, uint32_t capacity, uint32_t* overflow) {
    uint32_t kit = 0;
    uint32_t extra = 0;
    for (uint32_t p = 0; p < kPieceNumbers; ++p) {
        if (!used[p] || !drumPiece(p)) continue;
        if (p < kStandardKitPieces)
            ++kit;
        else
            ++extra;
    }
    uint32_t written = 0;
    auto add = [&](uint32_t piece) {
        if (written < capacity)
            out[written++] = uint8_t(piece);
        else if (overflow)
            ++*overflow;
    };
    if (kit + extra == 0) {
        add(0);  // an empty track still gets a lane
        return written;
    }
    bool wholeKit = kit > 0 && uint64_t(kStandardKitPieces) + extra <= capacity;
    for (uint32_t p = 0; p < kPieceNumbers; ++p) {
        bool inKit = wholeKit && p < kStandardKitPieces;
        if (inKit || (used[p] && drumPiece(p))) add(p);
    }
    return written;
}

}  // namespace kv
