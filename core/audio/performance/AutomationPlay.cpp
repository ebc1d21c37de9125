// Automation lanes as runs of timed points: the song's lanes repeated over
// their placements, and the controller curves of notes, one run per target.

#include <algorithm>

#include "core/audio/performance/PerformanceBuild.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Document.h"
#include "core/model/LaneTargets.h"

namespace kv {

namespace {

constexpr uint8_t kLetGo = 4;

uint32_t keyOf(const AutomationRecord& r) {
    return uint32_t(r.track) << 24 | uint32_t(r.target) << 16 | uint32_t(r.number) << 8 | r.lane;
}

bool recordBefore(const AutomationRecord& a, const AutomationRecord& b) {
    if (keyOf(a) != keyOf(b)) return keyOf(a) < keyOf(b);
    if (a.node != b.node) return a.node < b.node;
    if (a.seconds != b.seconds) return a.seconds < b.seconds;
    if (a.fromNote != b.fromNote) return a.fromNote < b.fromNote;
    return a.sequence < b.sequence;
}

}  // namespace

void makeAutomation(PerformanceBuild* b) {
    const Document& doc = *b->doc;
    Performance* p = b->perf;
    Array<AutomationRecord>& list = b->automation;
    Array<LaneSegment> segments;
    segments.init(p->allocator);
    for (const StoredLane& lane : doc.lanes) {
        uint32_t count = 0;
        const int32_t n = doc.find(kRecordTrack, lane.trackId, &count);
        if (n < 0) continue;
        if (uint32_t(n) >= kMaxEventTracks) continue;
        AutomationRecord base{};
        base.track = uint8_t(n);
        base.target = lane.target;
        base.number = lane.number;
        base.lane = lane.lane;
        base.node = lane.target == kTargetNode ? lane.node : 0;
        if (lane.flags & kLaneRelease) {
            for (const AutoPlacement& ap : doc.autoPlacements) {
                if (doc.laneOfPlacement(ap) != lane.id) continue;
                AutomationRecord r = base;
                r.seconds = secondsAtTick(*b, ap.start + doc.automationPlacementLength(ap));
                r.shape = kLetGo;
                r.sequence = list.count;
                if (list.count < kMaxAutomationRecords) list.push(r);
            }
        }
        doc.laneSegments(lane.id, &segments);
        for (const LaneSegment& s : segments) {
            if (!doc.entities.isAlive(s.point) || !(doc.entities.mask(s.point) & ComponentBit::kAutomationPoint))
                continue;
            const AutomationPoint& pt = doc.entities.component<AutomationPoint>(s.point);
            AutomationRecord r = base;
            r.seconds = secondsAtTick(*b, s.tick);
            r.value = pt.value;
            r.shape = pt.shape;
            r.amount = pt.curvature;
            r.sequence = list.count;
            if (list.count >= kMaxAutomationRecords) {
                p->truncated = 1;
                break;
            }
            list.push(r);
        }
    }
    segments.free();
    std::sort(list.begin(), list.end(), recordBefore);
    for (uint32_t i = 0; i < list.count;) {
        uint32_t end = i + 1;
        while (end < list.count && keyOf(list[end]) == keyOf(list[i]) && list[end].node == list[i].node) ++end;
        const AutomationRecord& first = list[i];
        AutomationLanePlay lane{};
        lane.track = first.track;
        lane.target = first.target;
        lane.number = first.number;
        lane.lane = first.lane;
        lane.firstPoint = p->automationPoints.count;
        lane.pointCount = end - i;
        lane.nodeId = int32_t(first.node);
        if (first.target == kTargetNode) {
            const PatchNode* node = first.node > 0 ? doc.patchById(uint32_t(first.node)) : nullptr;
            const DeviceKindInfo* kind = node ? deviceKindInfo(node->kind) : nullptr;
            if (kind && first.number < kind->paramCount && first.number < kPatchParamSlots) {
                const DeviceParam& param = kind->params[first.number];
                lane.min = param.min;
                lane.max = param.max;
                lane.value = node->params[first.number];
                lane.stepped = param.choiceCount > 0;
                lane.isSource = node->kind == kDeviceSource;
            }
        }
        p->automationLanes.push(lane);
        for (uint32_t k = i; k < end; ++k) {
            AutomationPointPlay pt{list[k].seconds, list[k].value, list[k].shape, list[k].amount, {}};
            if (pt.shape == kLetGo && k > i) pt.value = p->automationPoints[p->automationPoints.count - 1].value;
            p->automationPoints.push(pt);
        }
        i = end;
    }
}

}  // namespace kv
