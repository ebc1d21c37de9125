#include "core/io/song/SongJsonAutomationNames.h"
#include "core/io/song/SongJsonMix.h"
#include "core/io/song/SongJsonRowRead.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"
#include "core/model/DeviceKinds.h"
#include "core/model/LaneTargets.h"

namespace kv {

namespace {

constexpr const char* kShapes[] = {"hold", "linear", "curve", "s"};

// The name of a node lane's parameter; "" when the node or the parameter is gone.
const char* paramName(const Document& d, const AutomationLane& lane) {
    const PatchNode* node = d.patchById(lane.node);
    const DeviceKindInfo* info = node ? deviceKindInfo(node->kind) : nullptr;
    return info && lane.number < info->paramCount ? info->params[lane.number].name : "";
}

void writePoint(JsonWriter* w, const AutomationPoint& p) {
    w->beginArray(true);
    w->integer(p.tick);
    w->integer(p.value);
    const char* shape = kPointShapeNames.nameOf(p.shape);
    w->string(shape ? shape : "");
    if (p.shape == kShapeCurve) w->integer(p.curvature);
    w->endArray();
}

void writeClip(JsonWriter* w, const Document& d, const StoredAutoClip& c) {
    w->beginObject();
    keyInteger(w, "id", c.id);
    keyInteger(w, "length", c.length);
    w->key("points");
    w->beginArray();
    for (uint64_t h : c.points)
        if (d.entities.isAlive(h) && (d.entities.mask(h) & ComponentBit::kAutomationPoint))
            writePoint(w, d.entities.component<AutomationPoint>(h));
    w->endArray();
    w->endObject();
}

void writePlacement(JsonWriter* w, const AutoPlacement& p) {
    w->beginObject(true);
    keyInteger(w, "id", p.id);
    keyInteger(w, "clip", p.clip);
    keyInteger(w, "start", p.start);
    if (p.span) keyInteger(w, "span", p.span);
    w->endObject();
}

void writeLane(JsonWriter* w, const Document& d, const StoredLane& l) {
    w->beginObject();
    keyInteger(w, "id", l.id);
    keyInteger(w, "track", l.trackId);
    keyString(w, "target", laneTargetKey(l.target));
    if (l.target == kTargetCc) keyInteger(w, "number", l.number);
    if (l.target == kTargetNode) {
        keyInteger(w, "node", l.node);
        keyString(w, "param", paramName(d, l));
    }
    if (isPerLaneTarget(l.target)) keyInteger(w, "lane", l.lane);
    keyTrueIf(w, "wide", l.flags & kLaneWide);
    keyTrueIf(w, "collapsed", l.flags & kLaneCollapsed);
    keyTrueIf(w, "release", l.flags & kLaneRelease);

    w->key("clips");
    w->beginArray();
    for (const StoredAutoClip& c : d.autoContents)
        if (c.laneId == l.id) writeClip(w, d, c);
    w->endArray();

    w->key("placements");
    w->beginArray();
    for (const AutoPlacement& p : d.autoPlacements) {
        const StoredAutoClip* c = d.automationClipById(p.clip);
        if (c && c->laneId == l.id) writePlacement(w, p);
    }
    w->endArray();
    w->endObject();
}

}  // namespace

const NameTable kPointShapeNames = {kShapes, 4};

void writeAutomation(SongJsonOut& out) {
    JsonWriter* w = out.w;
    w->key("automation");
    w->beginArray();
    for (const StoredLane& l : out.doc->lanes) writeLane(w, *out.doc, l);
    out.allKeptElements(kKeptAutomation);
    w->endArray();
}

}  // namespace kv
