#include "core/analysis/StringLayout.h"

#include <cstring>

#include "core/model/Document.h"

namespace kv {

void Document::stringLayout(uint32_t index, StringLayout* out) const {
    std::memset(out, 0, sizeof *out);
    std::memset(out->laneOfElement, kNoLane, sizeof out->laneOfElement);
    if (index >= tracks.count) return;
    const Track& t = tracks[index];
    out->kind = t.kind;
    out->count = t.count < 16 ? t.count : 16;
    out->fretCount = t.maxFret;
    if (t.kind == kTrackStrings) {
        for (uint32_t i = 0; i < out->count; ++i) out->openPitch[i] = uint8_t(t.tuning[i] + t.capo);
    } else if (t.kind == kTrackDrums) {
        // From the last lane down, so the lowest lane playing an element wins.
        for (uint32_t i = out->count; i-- > 0;) out->laneOfElement[t.laneElement[i]] = uint8_t(i);
    }
}

int32_t StringLayout::pickString(const StringLayout* layout, uint8_t pitch, uint32_t usedStrings,
                                 int32_t preferredFret) {
    int32_t best = -1, bestDistance = 0, bestFret = 0;
    uint32_t count = layout->count < 16 ? layout->count : 16;
    for (uint32_t i = 0; i < count; ++i) {
        if (usedStrings & (1u << i)) continue;
        int32_t fret = int32_t(pitch) - int32_t(layout->openPitch[i]);
        if (fret < 0 || fret > int32_t(layout->fretCount)) continue;
        int32_t distance = preferredFret <= 0 ? fret : fret == 0 ? 0 : fret > preferredFret ? fret - preferredFret
                                                                                            : preferredFret - fret;
        // Strings come in index order, so an equal candidate never replaces.
        if (best < 0 || distance < bestDistance || (distance == bestDistance && fret < bestFret)) {
            best = int32_t(i);
            bestDistance = distance;
            bestFret = fret;
        }
    }
    return best;
}

}  // namespace kv
