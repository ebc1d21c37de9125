#include <algorithm>
#include <cmath>

#include "core/io/song/SongJsonAutomationNames.h"
#include "core/io/song/SongJsonMix.h"
#include "core/io/song/SongJsonRowRead.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"
#include "core/model/DeviceKinds.h"
#include "core/model/LaneTargets.h"

namespace kv {

namespace {

constexpr int64_t kMaxTicks = int64_t(1) << 40;
// Ticks past this are no exact JSON integers, so they could not come back.
constexpr int64_t kMaxPointTick = int64_t(1) << 53;
constexpr double kMaxPointValue = 1000000000.0;
// Ticks of an older lane's points that count for the length of its clip.
constexpr double kLegacyTickBound = 1e12;
constexpr uint8_t kNone = 255;

int64_t pointTick(const Document& d, uint64_t h) { return d.entities.component<AutomationPoint>(h).tick; }

// The clip's points are ordered by tick.
bool hasPointAt(const Document& d, const StoredAutoClip& c, int64_t tick) {
    const uint64_t* at = std::lower_bound(c.points.begin(), c.points.end(), tick,
                                          [&d](uint64_t h, int64_t t) { return pointTick(d, h) < t; });
    return at != c.points.end() && pointTick(d, *at) == tick;
}

// The index of a node lane's parameter, 255 when the node or name is unknown.
uint8_t nodeParamIndex(const Document& d, uint32_t nodeId, const char* name) {
    const PatchNode* node = d.patchById(nodeId);
    int32_t at = node ? deviceParamIndex(node->kind, name) : -1;
    return at >= 0 && at < kNone ? uint8_t(at) : kNone;
}

bool readLaneRow(SongJsonReader& r, JsonNode* e, uint32_t id, uint32_t track, AutomationLane* l) {
    const Document& d = *r.doc;
    int32_t target = parseLaneTarget(e->stringOr("target", ""));
    int64_t number = e->integerOr("number", 0);
    int64_t lane = e->integerOr("lane", 0);
    int64_t node = e->integerOr("node", 0);
    const char* param = e->stringOr("param", "");
    bool collapsed = e->booleanOr("collapsed", false);
    bool wide = e->booleanOr("wide", false);
    bool release = e->booleanOr("release", false);
    if (target < 0) return false;
    *l = AutomationLane{};
    l->id = id;
    l->trackId = track;
    l->target = uint8_t(target);
    l->number = number >= 0 && number < 128 ? uint8_t(number) : kNone;
    l->lane = lane >= 0 && lane < 256 ? uint8_t(lane) : kNone;
    l->flags = uint8_t((collapsed ? kLaneCollapsed : 0) | (wide ? kLaneWide : 0) | (release ? kLaneRelease : 0));
    if (target == kTargetNode) {
        l->node = isRowId(node) ? uint32_t(node) : 0;
        l->number = nodeParamIndex(d, l->node, param);
        l->lane = 0;
    }
    return id != 0 && !d.laneById(id) && d.isLaneValid(*l);
}

void readClip(SongJsonReader& r, JsonNode* e, uint32_t laneId) {
    const Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    int64_t length = e->integerOr("length", 0);
    if (!isRowId(id) || d.automationClipById(uint32_t(id)) || length < 1 || length > kMaxTicks) {
        r.drop();
        return;
    }
    AutoContent c{uint32_t(id), laneId, length};
    storeRow(r, kRecordAutoContent, c);
    JsonNode* points = e->member("points");
    if (!points || points->type != kJsonArray) return;
    for (JsonNode* p = points->firstChild; p; p = p->next)
        if (!readAutomationPoint(r, p, c.id)) r.drop();
}

void readPlacement(SongJsonReader& r, JsonNode* e, uint32_t laneId) {
    const Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    int64_t clip = e->integerOr("clip", 0);
    int64_t start = e->integerOr("start", -1);
    int64_t span = e->integerOr("span", 0);
    const StoredAutoClip* c = isRowId(clip) ? d.automationClipById(uint32_t(clip)) : nullptr;
    if (!isRowId(id) || d.automationPlacementById(uint32_t(id)) || !c || c->laneId != laneId || start < 0 ||
        start > kMaxTicks || span < 0 || span > kMaxTicks) {
        r.drop();
        return;
    }
    AutoPlacement p{uint32_t(id), uint32_t(clip), start, span};
    storeRow(r, kRecordAutoPlacement, p);
}

void readLane(SongJsonReader& r, JsonNode* e) {
    int64_t id = e->integerOr("id", 0);
    int64_t track = e->integerOr("track", 0);
    // A lane of a track kept whole stays with it; a second one of that id is
    // read, and refused for its missing track.
    if (isRowId(id) && isRowId(track) && r.hasKeptElement(kKeptTracks, uint32_t(track)) &&
        !r.hasKeptElement(kKeptAutomation, uint32_t(id))) {
        r.keepElement(kKeptAutomation, e, uint32_t(id), uint32_t(track));
        return;
    }
    AutomationLane lane;
    if (!isRowId(id) || !isRowId(track) || !readLaneRow(r, e, uint32_t(id), uint32_t(track), &lane)) {
        r.drop();
        return;
    }
    storeRow(r, kRecordAutomationLane, lane);

    JsonNode* clips = e->member("clips");
    if (clips) {
        if (clips->type == kJsonArray)
            for (JsonNode* c = clips->firstChild; c; c = c->next) readClip(r, c, lane.id);
        JsonNode* placements = e->member("placements");
        if (placements && placements->type == kJsonArray)
            for (JsonNode* p = placements->firstChild; p; p = p->next) readPlacement(r, p, lane.id);
        return;
    }
    // An older lane holds its points itself; they get a clip once the meters
    // of the whole song are known.
    JsonNode* points = e->member("points");
    if (points && points->type == kJsonArray && points->firstChild) r.setAside.push({lane.id, 0, points});
}

// The clip an older lane's points go to ends with the bar of its last point.
int64_t legacyClipLength(const Document& d, const JsonNode* points) {
    double last = 0.0;
    for (const JsonNode* p = points->firstChild; p; p = p->next) {
        const JsonNode* tick = p->type == kJsonArray ? p->firstChild : nullptr;
        if (tick && tick->type == kJsonNumber && tick->number < kLegacyTickBound && tick->number > last)
            last = tick->number;
    }
    uint32_t bar = d.meters.barOf(int64_t(last));
    int64_t end = bar == UINT32_MAX ? kMaxTicks : d.meters.barStart(bar + 1);
    return end < 1 || end > kMaxTicks ? kMaxTicks : end;
}

}  // namespace

void readAutomationRows(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) readLane(r, e);
}

bool readAutomationPoint(SongJsonReader& r, JsonNode* point, uint32_t clipId) {
    Document& d = *r.doc;
    const StoredAutoClip* clip = d.automationClipById(clipId);
    if (!clip || !point || point->type != kJsonArray || point->count < 3) return false;
    JsonNode* tickNode = point->firstChild;
    JsonNode* valueNode = tickNode->next;
    JsonNode* shapeNode = valueNode->next;
    int64_t tick;
    if (!truncatedIn(tickNode, 0, kMaxPointTick, &tick)) return false;
    double value = valueNode->type == kJsonNumber ? valueNode->number : NAN;
    if (!std::isfinite(value) || std::fabs(value) > kMaxPointValue) return false;
    int32_t shape = shapeNode->type == kJsonString ? kPointShapeNames.valueOf(shapeNode->string) : -1;
    int8_t curve = 0;
    JsonNode* curveNode = shapeNode->next;
    if (shape == kShapeCurve && curveNode && curveNode->type == kJsonNumber && !std::isnan(curveNode->number))
        curve = int8_t(std::trunc(std::clamp(curveNode->number, -100.0, 100.0)));
    if (hasPointAt(d, *clip, tick)) return false;

    EntitySnapshot s;
    s.clear();
    s.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
    s.automationPoint.tick = tick;
    s.automationPoint.value = int32_t(std::trunc(value));
    s.automationPoint.shape = uint8_t(shape < 0 ? 4 : shape);
    s.automationPoint.curvature = curve;
    s.pointClip.clip = int32_t(clipId);
    if (!isRecordValid(d, s)) return false;
    uint64_t h;
    d.newEntityId(&h);
    if (Handle::of(h).index >= kMaxEntitySlots) return false;
    d.putEntity(h, &s, nullptr);
    return true;
}

void placeLegacyAutomation(SongJsonReader& r) {
    Document& d = *r.doc;
    // The clip and its placement take ids past every id of the file.
    if (d.nextId <= r.maxId) d.nextId = r.maxId + 1;
    for (const SetAsideLane& set : r.setAside) {
        bool idsLeft = uint64_t(d.nextId) + 1 <= uint64_t(kMaxRowId) && (!d.idEnd || d.nextId + 1 < d.idEnd);
        if (!d.laneById(set.lane) || !idsLeft) {
            r.drop();
            continue;
        }
        uint32_t clip = d.newAutomation(set.lane, 0, legacyClipLength(d, set.points));
        r.raiseMaxId(d.nextId - 1);
        for (JsonNode* p = set.points->firstChild; p; p = p->next)
            if (!readAutomationPoint(r, p, clip)) r.drop();
    }
    r.setAside.clear();
}

}  // namespace kv
