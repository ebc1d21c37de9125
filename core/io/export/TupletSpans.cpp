// Written tuplet brackets of a voice, laid out in song ticks.

#include "core/io/export/RhythmNotation.h"
#include "core/model/Document.h"

namespace kv {

void sortTupletSpans(Array<TupletSpan>* spans) {
    for (uint32_t i = 1; i < spans->count; ++i) {
        const TupletSpan moving = (*spans)[i];
        uint32_t at = i;
        while (at > 0 && (*spans)[at - 1].start > moving.start) {
            (*spans)[at] = (*spans)[at - 1];
            --at;
        }
        (*spans)[at] = moving;
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < spans->count; ++i) {
        const TupletSpan& s = (*spans)[i];
        if (kept > 0) {
            const TupletSpan& last = (*spans)[kept - 1];
            if (s.start < last.start + last.length) continue;
        }
        (*spans)[kept++] = s;
    }
    spans->count = kept;
}

void collectTupletSpans(const Document& doc, uint32_t voiceId, Array<TupletSpan>* spans) {
    if (doc.tuplets.count == 0) return;
    for (const Placement& p : doc.placements) {
        if (p.voice != voiceId) continue;
        const StoredClip* clip = doc.clipById(p.clip);
        if (!clip || clip->length <= 0) continue;
        const int64_t span = doc.placementLength(p);
        for (const Tuplet& t : doc.tuplets) {
            if (t.clip != p.clip) continue;
            for (int64_t r = 0; r < span; r += clip->length) {
                if (t.length > clip->length || r + t.start + t.length > span) break;
                spans->push(TupletSpan{p.start + r + t.start, t.length, t.count, t.normal, t.value});
            }
        }
    }
    sortTupletSpans(spans);
}

}  // namespace kv
