#pragma once

// Helpers of inserting and deleting bars: the rows that lie in song time,
// read before the walk (every write changes the tables), and the cut of
// every clip and automation placement at a tick.

#include <cstdint>

#include "core/base/Array.h"
#include "core/edit/ClipUses.h"
#include "core/edit/Editor.h"
#include "core/model/Document.h"

namespace kv {

// Tempo points are keyed by their tick's low 32 bits: a point cannot lie later.
constexpr int64_t kLastTempoTick = 0xFFFFFFFFll;

// Some sync pin lies at or after the tick: the recording it follows would no
// longer line up, so the bars cannot change there.
inline bool syncPinFrom(const Document& d, int64_t tick) {
    for (const SyncPin& p : d.syncPins)
        if (p.tick >= tick) return true;
    return false;
}

// Cuts every clip placement, then every automation placement, that runs
// across the tick; a part that cannot be cut stays whole. Joins the open step.
inline void splitAcross(Editor& e, int64_t tick) {
    const Document& d = *e.doc;
    Array<uint32_t> ids;
    ids.init(d.allocator);
    collectIds(d.placements, &ids,
               [&d, tick](const Placement& p) { return p.start < tick && tick < p.start + d.placementLength(p); });
    for (uint32_t id : ids) e.splitPlacement(id, tick, nullptr);
    ids.clear();
    collectIds(d.autoPlacements, &ids, [&d, tick](const AutoPlacement& p) {
        return p.start < tick && tick < p.start + d.automationPlacementLength(p);
    });
    for (uint32_t id : ids) e.splitAutomationPlacementAt(id, tick);
    ids.free();
}

// Copies of the rows from a point on, in table order.
inline void tempoPointsFrom(const Document& d, int64_t tick, Array<TempoPointRow>* out) {
    for (const TempoPoint& p : d.tempo.points) {
        if (p.tick < tick) continue;
        TempoPointRow row{};
        row.tick = p.tick;
        row.bpm = p.bpm;
        row.ramp = p.ramp;
        out->push(row);
    }
}

template <class Row>
void rowsFromBar(const Array<Row>& table, uint32_t bar, Array<Row>* out) {
    for (const Row& r : table)
        if (r.bar >= bar) out->push(r);
}

// Puts (row) or deletes (null) the tempo point at the tick.
inline void setTempoRow(Editor& e, int64_t tick, const TempoPointRow* row) {
    e.history.setRow(e.doc, kRecordTempoPoint, int32_t(uint32_t(tick)), row);
}

// Rewrites every smart part (whole-song ones aside) and practice step that
// ends after the tick, `map` changing its start and end in place: one left
// without ticks is deleted; a step the Document would refuse is deleted too
// when dropRefused, else kept as it was. Joins the open step.
template <class Map>
void reviseRanges(Editor& e, int64_t from, bool dropRefused, const Map& map) {
    Document& d = *e.doc;
    Array<SmartPart> parts;
    parts.init(d.allocator);
    for (const SmartPart& p : d.smartParts)
        if (!(p.flags & kSmartWholeSong) && p.end > from) parts.push(p);
    for (SmartPart p : parts) {
        map(&p.start, &p.end);
        e.history.setRow(&d, kRecordSmartPart, int32_t(p.id), p.start < p.end ? &p : nullptr);
    }
    parts.free();

    Array<PlaylistStep> steps;
    steps.init(d.allocator);
    for (const PlaylistStep& s : d.playlistSteps)
        if (s.end > from) steps.push(s);
    for (PlaylistStep s : steps) {
        map(&s.start, &s.end);
        if (s.start < s.end && PlaylistStep::isValid(s))
            e.history.setRow(&d, kRecordPlaylistStep, int32_t(s.id), &s);
        else if (dropRefused)
            e.history.setRow(&d, kRecordPlaylistStep, int32_t(s.id), nullptr);
    }
    steps.free();
}

inline TempoPointRow tempoRow(int64_t tick, double bpm, uint8_t ramp) {
    TempoPointRow row{};
    row.tick = tick;
    row.bpm = bpm;
    row.ramp = ramp;
    return row;
}

}  // namespace kv
