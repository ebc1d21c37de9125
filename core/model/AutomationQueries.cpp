#include <algorithm>

#include "core/model/Document.h"

namespace kv {

namespace {

int64_t addClamped(int64_t a, int64_t b) { return b > INT64_MAX - a ? INT64_MAX : a + b; }

}  // namespace

uint32_t Document::laneOfPlacement(const AutoPlacement& p) const {
    const StoredAutoClip* c = automationClipById(p.clip);
    return c ? c->laneId : 0;
}

int64_t Document::automationPlacementLength(const AutoPlacement& p) const {
    if (p.span > 0) return p.span;
    const StoredAutoClip* c = automationClipById(p.clip);
    return c ? c->length : 0;
}

const AutoPlacement* Document::automationPlacementAt(uint32_t laneId, int64_t tick) const {
    const AutoPlacement* found = nullptr;
    for (const AutoPlacement& p : autoPlacements) {
        if (laneOfPlacement(p) != laneId) continue;
        if (p.start <= tick && tick < addClamped(p.start, automationPlacementLength(p))) found = &p;
    }
    return found;
}

void Document::laneSegments(uint32_t laneId, Array<LaneSegment>* out) const {
    out->clear();
    const ComponentColumn& ticks = entities.column<AutomationPoint>();
    for (const AutoPlacement& p : autoPlacements) {
        const StoredAutoClip* c = automationClipById(p.clip);
        if (!c || c->laneId != laneId || c->length <= 0) continue;
        int64_t length = automationPlacementLength(p);
        for (int64_t r = 0; r < length; r = addClamped(r, c->length)) {
            bool placed = false;
            for (uint64_t h : c->points) {
                int64_t t = static_cast<const AutomationPoint*>(ticks.slot(Handle::of(h).index))->tick;
                if (t >= c->length || addClamped(r, t) >= length) continue;
                // A span of very many repetitions stops at the bound rather
                // than asking for more memory than any song needs.
                if (out->count >= kMaxLaneSegments) break;
                out->push(LaneSegment{h, p.id, 0, addClamped(p.start, addClamped(r, t))});
                placed = true;
            }
            if (!placed) break;  // no later repetition places a point either
        }
    }
    std::sort(out->begin(), out->end(), [](const LaneSegment& a, const LaneSegment& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.placement != b.placement) return a.placement < b.placement;
        return Handle::of(a.point).index < Handle::of(b.point).index;
    });
}

}  // namespace kv
