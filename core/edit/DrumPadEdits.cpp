#include <cstring>

#include "core/edit/Editor.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"

// The number pads of a drums track: each of the 20 pads plays its own drum
// hit or, without one, the default pad map's.

namespace kv {

EditResult Editor::setDrumPad(uint32_t track, uint32_t digit, bool second, int32_t piece, uint32_t technique) {
    const Track* stored = doc->trackById(track);
    if (digit >= 10 || !stored || stored->kind != kTrackDrums) return kEditBadArgument;
    const DrumPiece* p = piece >= 0 ? drumPiece(uint32_t(piece)) : nullptr;
    if (piece >= 0 && (!p || (p->techniqueCount > 0 && technique >= p->techniqueCount))) return kEditBadArgument;

    const uint32_t pad = digit + (second ? 10 : 0);
    Track row = *stored;
    if (piece < 0) {
        row.padMask &= ~(1u << pad);
        row.padElement[pad] = 0;
        row.padTechnique[pad] = 0;
    } else {
        row.padMask |= 1u << pad;
        row.padElement[pad] = uint8_t(piece);
        row.padTechnique[pad] = uint8_t(technique);
    }
    if (std::memcmp(&row, stored, sizeof row) == 0) return kEditDone;

    history.begin(tr<"Set Pad">());
    const bool valid = isTrackRowValid(*doc, row);
    if (valid) history.setRow(doc, kRecordTrack, int32_t(row.id), &row);
    history.end();
    return valid ? kEditDone : kEditRefused;
}

}  // namespace kv
