#include "core/model/Document.h"

// Placements that show the same clip are linked: an edit of the clip shows in
// all of them. Views draw the first of a group (earliest start, then smallest
// id) as the original and the others as copies.

namespace kv {

uint32_t Document::linkedPlacementCount(uint32_t placement) const {
    const Placement* p = placementById(placement);
    if (!p) return 0;
    uint32_t n = 0;
    for (const Placement& o : placements) n += o.clip == p->clip ? 1 : 0;
    return n;
}

bool Document::isLinkedCopy(uint32_t placement) const {
    const Placement* p = placementById(placement);
    if (!p) return false;
    for (const Placement& o : placements) {
        if (o.id == p->id || o.clip != p->clip) continue;
        if (o.start < p->start || (o.start == p->start && o.id < p->id)) return true;
    }
    return false;
}

uint32_t Document::linkedAutomationCount(uint32_t placement) const {
    const AutoPlacement* p = automationPlacementById(placement);
    if (!p) return 0;
    uint32_t n = 0;
    for (const AutoPlacement& o : autoPlacements) n += o.clip == p->clip ? 1 : 0;
    return n;
}

bool Document::automationLanesCompatible(uint32_t laneA, uint32_t laneB) const {
    const StoredLane* a = laneById(laneA);
    const StoredLane* b = laneById(laneB);
    return a && b && a->target == b->target && (a->flags & kLaneWide) == (b->flags & kLaneWide);
}

}  // namespace kv
