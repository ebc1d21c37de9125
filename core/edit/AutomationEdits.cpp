#include <cstring>

#include "core/edit/ClipUses.h"
#include "core/edit/Editor.h"
#include "core/edit/RowStep.h"
#include "core/l10n/LocalText.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Document.h"
#include "core/model/LaneTargets.h"

// Automation lanes and their points. A point lives in an automation clip,
// which automation placements show on the lane; a point added where no
// placement lies gets a clip of its own over the free part of its bar.

namespace kv {

namespace {

bool isPoint(const Document& d, uint64_t h) {
    return d.entities.isAlive(h) && (d.entities.mask(h) & ComponentBit::kPointClip);
}

// A point snapshot; false when the values cannot be stored at all.
bool pointSnapshot(int64_t time, int32_t value, uint8_t shape, int32_t curvature, uint32_t clip, EntitySnapshot* s) {
    s->clear();
    s->mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
    s->automationPoint.tick = time;
    s->automationPoint.value = value;
    s->automationPoint.shape = shape;
    if (shape == kShapeCurve) {
        if (curvature < -100 || curvature > 100) return false;
        s->automationPoint.curvature = int8_t(curvature);
    }
    s->pointClip.clip = int32_t(clip);
    return true;
}

// Another point of the clip at that time: a clip holds one point a tick
// (the song file keeps no second one).
bool timeTaken(const Document& d, uint32_t clip, int64_t time, uint64_t except) {
    const StoredAutoClip* c = d.automationClipById(clip);
    if (!c) return false;
    for (uint64_t h : c->points)
        if (h != except && d.entities.isAlive(h) && d.entities.component<AutomationPoint>(h).tick == time) return true;
    return false;
}

}  // namespace

void eraseAutomationClip(Editor& e, uint32_t clip) {
    for (const StoredAutoClip* c = e.doc->automationClipById(clip); c && c->points.count;
         c = e.doc->automationClipById(clip))
        e.history.recordEntity(e.doc, c->points.data[c->points.count - 1], nullptr);
    if (e.doc->automationClipById(clip)) e.history.setRow(e.doc, kRecordAutoContent, int32_t(clip), nullptr);
}

EditResult Editor::addAutomationLane(uint32_t track, uint8_t target, uint32_t number, uint32_t lane,
                                     uint32_t* outLane) {
    if (outLane) *outLane = 0;
    if (target > kTargetNode || number > 127 || lane > 255 || target == kTargetNode) return kEditBadArgument;
    AutomationLane row{doc->nextId, track, target, uint8_t(number), uint8_t(lane), 0, 0};
    if (!doc->isLaneValid(row)) return kEditBadArgument;
    for (const StoredLane& l : doc->lanes)
        if (l.trackId == track && l.target == target && l.number == number && l.lane == lane) return kEditRefused;

    history.begin(tr<"Add Automation Lane">());
    row.id = doc->takeNextId();
    history.setRow(doc, kRecordAutomationLane, int32_t(row.id), &row);
    history.end();
    if (!doc->laneById(row.id)) return kEditRefused;
    if (outLane) *outLane = row.id;
    return kEditDone;
}

EditResult Editor::automateDeviceParam(uint32_t node, uint32_t param, int64_t tick, uint32_t* outLane) {
    if (outLane) *outLane = 0;
    const PatchNode* n = doc->patchById(node);
    const DeviceKindInfo* info = n ? deviceKindInfo(n->kind) : nullptr;
    if (!info || tick < 0 || param > 255 || param >= info->paramCount || param >= kPatchParamSlots)
        return kEditBadArgument;
    AutomationLane row{doc->nextId, n->owner, kTargetNode, uint8_t(param), 0, 0, node};
    if (!doc->isLaneValid(row)) return kEditBadArgument;
    for (const StoredLane& l : doc->lanes)
        if (l.target == kTargetNode && l.node == node && l.number == param) return kEditRefused;

    const DeviceParam& p = info->params[param];
    const int32_t value = fractionPermille(p.min, p.max, n->params[param]);
    const uint8_t shape = p.choiceCount > 0 ? kShapeHold : kShapeLinear;

    history.begin(tr<"Automate Effect">());
    row.id = doc->takeNextId();
    history.setRow(doc, kRecordAutomationLane, int32_t(row.id), &row);
    // A refused point has rolled back this whole step already.
    if (EditResult r = addAutomationPoint(row.id, tick, value, shape, 0, nullptr)) return r;
    history.end();
    if (!doc->laneById(row.id)) return kEditRefused;
    if (outLane) *outLane = row.id;
    return kEditDone;
}

const AutoPlacement* Editor::automationPlacementAt(uint32_t lane, int64_t tick) {
    if (!doc->laneById(lane) || tick < 0) return nullptr;
    if (const AutoPlacement* p = doc->automationPlacementAt(lane, tick)) return p;

    const uint32_t bar = doc->meters.barOf(tick);
    int64_t from = doc->meters.barStart(bar);
    int64_t to = from + doc->meters.barLength(bar);
    if (!(from <= tick && tick < to)) {  // past the bars the meter map can count
        from = tick;
        to = tick + 1;
    }
    for (const AutoPlacement& p : doc->autoPlacements) {
        if (doc->laneOfPlacement(p) != lane) continue;
        const int64_t end = p.start + doc->automationPlacementLength(p);
        if (tick >= end && from < end) from = end;
        if (tick < p.start && p.start < to) to = p.start;
    }

    AutoContent clip{doc->takeNextId(), lane, to - from};
    history.setRow(doc, kRecordAutoContent, int32_t(clip.id), &clip);
    AutoPlacement placement{doc->takeNextId(), clip.id, from, 0};
    history.setRow(doc, kRecordAutoPlacement, int32_t(placement.id), &placement);
    return doc->automationPlacementById(placement.id);
}

EditResult Editor::addAutomationPoint(uint32_t lane, int64_t tick, int32_t value, uint8_t shape, int32_t curvature,
                                      uint64_t* outPoint) {
    if (outPoint) *outPoint = 0;
    if (!doc->laneById(lane)) return kEditBadArgument;
    if (tick < 0) return kEditRefused;

    uint64_t handle = 0;
    doc->newEntityId(&handle);
    history.begin(tr<"Add Point">());
    const AutoPlacement* placement = automationPlacementAt(lane, tick);
    const StoredAutoClip* clip = placement ? doc->automationClipById(placement->clip) : nullptr;
    if (!clip || clip->length <= 0) {
        history.rollback(doc);
        return kEditBadArgument;
    }
    const int64_t time = (tick - placement->start) % clip->length;
    EntitySnapshot s;
    if (!pointSnapshot(time, value, shape, curvature, clip->id, &s) || !isRecordValid(*doc, s) ||
        timeTaken(*doc, clip->id, time, 0)) {
        history.rollback(doc);
        return kEditRefused;
    }
    history.recordEntity(doc, handle, &s);
    history.end();
    if (!doc->entities.isAlive(handle)) return kEditRefused;
    if (outPoint) *outPoint = handle;
    return kEditDone;
}

EditResult Editor::editAutomationPoint(uint64_t point, int64_t time, int32_t value, uint8_t shape, int32_t curvature) {
    if (!isPoint(*doc, point)) return kEditNoSuchThing;
    EntitySnapshot old;
    doc->entities.get(point, &old);

    history.begin(tr<"Edit Point">());
    EntitySnapshot s;
    if (!pointSnapshot(time, value, shape, curvature, uint32_t(old.pointClip.clip), &s) || !isRecordValid(*doc, s) ||
        timeTaken(*doc, uint32_t(old.pointClip.clip), time, point)) {
        history.rollback(doc);
        return kEditRefused;
    }
    history.recordEntity(doc, point, &s);
    history.end();
    return kEditDone;
}

EditResult Editor::deleteAutomationPoint(uint64_t point) {
    if (!isPoint(*doc, point)) return kEditNoSuchThing;
    history.begin(tr<"Delete Point">());
    history.recordEntity(doc, point, nullptr);
    history.end();
    return kEditDone;
}

EditResult Editor::removeAutomationLane(uint32_t lane) {
    if (!doc->laneById(lane)) return kEditBadArgument;
    history.begin(tr<"Remove Automation Lane">());
    eraseAutomationLane(lane);
    history.end();
    return kEditDone;
}

namespace {

// The lane's placements, then its clips with their points; the lane stays.
void eraseLaneClips(Editor& e, uint32_t lane) {
    Document* d = e.doc;
    for (uint32_t i = d->autoPlacements.count; i-- > 0;)
        if (i < d->autoPlacements.count && d->laneOfPlacement(d->autoPlacements[i]) == lane)
            e.history.setRow(d, kRecordAutoPlacement, int32_t(d->autoPlacements[i].id), nullptr);
    for (uint32_t i = d->autoContents.count; i-- > 0;)
        if (i < d->autoContents.count && d->autoContents[i].laneId == lane)
            eraseAutomationClip(e, d->autoContents[i].id);
}

}  // namespace

EditResult Editor::clearAutomationClips(uint32_t lane) {
    if (!doc->laneById(lane)) return kEditBadArgument;
    bool any = false;
    for (const StoredAutoClip& c : doc->autoContents) any = any || c.laneId == lane;
    if (!any) return kEditDone;
    history.begin(tr<"Clear Clips">());
    eraseLaneClips(*this, lane);
    history.end();
    return kEditDone;
}

void Editor::eraseAutomationLane(uint32_t lane) {
    eraseLaneClips(*this, lane);
    if (doc->laneById(lane)) history.setRow(doc, kRecordAutomationLane, int32_t(lane), nullptr);
}

EditResult Editor::setAutomationLaneFlags(uint32_t lane, uint8_t flags) {
    const StoredLane* l = doc->laneById(lane);
    if (!l) return kEditBadArgument;
    AutomationLane row = *l;
    if (row.flags == flags) return kEditDone;
    row.flags = flags;
    if (!doc->isLaneValid(row)) return kEditRefused;
    rowStep(*this, tr<"Automation Lane">(), kRecordAutomationLane, lane, &row);
    return kEditDone;
}

}  // namespace kv
