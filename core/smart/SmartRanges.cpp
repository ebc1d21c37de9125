#include "core/smart/SmartRanges.h"

#include "core/model/Document.h"

namespace kv {

namespace {

void cutRange(TickRange* list, uint32_t* n, uint32_t max, int64_t a, int64_t b) {
    for (uint32_t i = 0; i < *n;) {
        TickRange& r = list[i];
        if (r.start >= b || r.end <= a) {
            ++i;
        } else if (r.start < a && b < r.end && *n < max) {
            for (uint32_t k = *n; k > i + 1; --k) list[k] = list[k - 1];
            list[i + 1] = TickRange{b, r.end};
            r.end = a;
            ++*n;
            i += 2;
        } else if (r.start < a) {
            r.end = a;  // with a full list what lay after the cut goes with it
            ++i;
        } else if (b >= r.end) {
            for (uint32_t k = i; k + 1 < *n; ++k) list[k] = list[k + 1];
            --*n;
        } else {
            r.start = b;
            ++i;
        }
    }
}

}  // namespace

int64_t smartSongStart(const Document& doc, const SmartChordArray& spans) {
    if (spans.count) return doc.meters.floorToBar(spans.data[0].start);
    bool any = false;
    int64_t earliest = 0;
    for (const Placement& p : doc.placements)
        if (!any || p.start < earliest) {
            earliest = p.start;
            any = true;
        }
    if (!any || earliest <= 0) return 0;
    return doc.meters.floorToBar(earliest);
}

uint32_t smartPartPlayRanges(const Document& doc, const SmartPart& part, const SmartChordArray& spans,
                             TickRange* out, uint32_t max) {
    if (max == 0) return 0;
    const Track* track = doc.trackById(part.track);
    int64_t start = part.start, end = part.end;
    const bool whole = part.flags & kSmartWholeSong;
    if (whole) {
        if (spans.count == 0 && (!track || track->kind != kTrackDrums)) return 0;
        start = smartSongStart(doc, spans);
        end = doc.songEndTick();
    }
    if (end <= start) return 0;
    uint32_t n = 1;
    out[0] = TickRange{start, end};
    for (const Placement& p : doc.placements) {
        const Voice* v = doc.voiceById(p.voice);
        if (!v || v->trackId != part.track) continue;
        cutRange(out, &n, max, p.start, p.start + doc.placementLength(p));
    }
    if (whole)
        for (const SmartPart& o : doc.smartParts)
            if (o.id != part.id && o.track == part.track && !(o.flags & kSmartWholeSong))
                cutRange(out, &n, max, o.start, o.end);
    return n;
}

}  // namespace kv
