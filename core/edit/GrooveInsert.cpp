#include "core/edit/Editor.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"
#include "core/smart/GrooveVariants.h"

// Writing a drum pattern of the band's table into a clip as ordinary notes.

namespace kv {

namespace {

constexpr uint32_t kMaxNotesReplaced = 512;

const char* stepName(const DrumPattern& p, uint32_t variant) {
    if (p.fill) return tr<"Insert Fill">();
    if (variant == kGrooveSparser) return tr<"Insert Sparser Groove">();
    if (variant == kGrooveBusier) return tr<"Insert Busier Groove">();
    return tr<"Insert Groove">();
}

}  // namespace

EditResult Editor::insertGroove(uint32_t track, uint32_t clip, int64_t tick, const int64_t* barLengths,
                                uint32_t pattern, uint32_t* outCount, uint32_t variant) {
    if (outCount) *outCount = 0;
    const Track* t = doc->trackById(track);
    const StoredClip* c = doc->clipById(clip);
    if (!t || t->kind != kTrackDrums || !c || c->trackId != track || tick < 0 || tick >= c->length ||
        pattern >= kDrumPatternCount || !barLengths)
        return kEditBadArgument;
    const DrumPattern& p = *drumPattern(pattern);
    const uint32_t bars = p.bars ? p.bars : 1;
    int64_t lengths[8];
    int64_t windowEnd = tick;
    for (uint32_t b = 0; b < bars; ++b) {
        lengths[b] = barLengths[b] > 0 ? barLengths[b] : 3840;
        windowEnd += lengths[b];
    }
    const int64_t clipLength = c->length;
    if (windowEnd > clipLength) windowEnd = clipLength;

    history.begin(stepName(p, variant));
    int32_t lanes[8];
    for (uint32_t l = 0; l < p.laneCount; ++l) {
        const Track* now = doc->trackById(track);
        int32_t lane = -1;
        for (uint32_t k = 0; k < now->count && k < 16; ++k)
            if (now->laneElement[k] == p.lanes[l].piece) lane = int32_t(k);
        if (lane < 0 && now->count <= 15 && addDrumLane(track, p.lanes[l].piece, now->count) == kEditDone)
            lane = Track::laneOfPiece(*doc->trackById(track), p.lanes[l].piece);
        lanes[l] = lane;
    }
    uint64_t doomed[kMaxNotesReplaced];
    uint32_t doomedCount = 0;
    for (uint64_t h : doc->clipById(clip)->notes) {
        if (doomedCount == kMaxNotesReplaced) break;
        const int64_t start = doc->entities.component<NoteCore>(h).start;
        if (start >= tick && start < windowEnd) doomed[doomedCount++] = h;
    }
    for (uint32_t i = 0; i < doomedCount; ++i) {
        const EditResult r = deleteNote(doomed[i]);
        if (r != kEditDone) {
            history.end();
            return r;
        }
    }
    const int64_t step = int64_t(p.eighths) * 480 / p.steps;
    int64_t barStart = tick;
    for (uint32_t b = 0; b < bars; ++b) {
        const int64_t barEnd = barStart + lengths[b];
        const uint32_t barSteps = uint32_t((lengths[b] + step - 1) / step);
        for (uint32_t l = 0; l < p.laneCount; ++l) {
            if (lanes[l] < 0) continue;
            for (uint32_t s = 0; s < barSteps; ++s) {
                const uint32_t v = grooveStepVelocity(p, p.lanes[l], b * p.steps + s % p.steps, variant);
                const int64_t at = barStart + int64_t(s) * step;
                if (!v || at >= windowEnd) continue;
                int64_t length = step;
                if (at + length > barEnd) length = barEnd - at;
                if (at + length > clipLength) length = clipLength - at;
                const EditResult r = addFrettedNote(clip, at, length, lanes[l], p.lanes[l].technique, int32_t(v), nullptr);
                if (r != kEditDone) {
                    history.end();
                    return r;
                }
                if (outCount) ++*outCount;
            }
        }
        barStart = barEnd;
    }
    history.end();
    return kEditDone;
}

}  // namespace kv
