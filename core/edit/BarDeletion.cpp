#include "core/edit/BarShifts.h"
#include "core/edit/Editor.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// Removing a run of whole bars and closing the gap: what lies inside goes,
// what follows moves earlier, and the tempo, meter and key in force after
// the gap stay in force there. Refusals of the nested edits are ignored.

namespace kv {

namespace {

constexpr uint32_t kMaxDeletedBars = 10000;

// What was in force just after the deleted bars, read before anything changes.
struct InForce {
    double bpm;
    Meter meter;
    KeySignature key;
    bool hasKey;
};

// Ticks mapped over the gap [gap, end): before it unchanged, inside it to its
// start, after it earlier by its length.
int64_t closeGap(int64_t x, int64_t gap, int64_t end) {
    if (x < gap) return x;
    return x < end ? gap : x - (end - gap);
}

void removeTimedRows(Editor& e, int64_t gap, int64_t end) {
    Document& d = *e.doc;
    const int64_t shift = end - gap;
    Array<uint32_t> ids;
    ids.init(d.allocator);
    collectIds(d.placements, &ids, [gap, end](const Placement& p) { return p.start >= gap && p.start < end; });
    for (uint32_t id : ids) e.deletePlacement(id);
    ids.clear();
    collectIds(d.autoPlacements, &ids, [gap, end](const AutoPlacement& p) { return p.start >= gap && p.start < end; });
    for (uint32_t id : ids) e.deleteAutomationPlacement(id);

    ids.clear();
    collectIds(d.placements, &ids, [end](const Placement& p) { return p.start >= end; });
    for (uint32_t id : ids) {
        const Placement* p = d.placementById(id);
        if (p) e.movePlacement(id, p->start - shift, 0);
    }
    ids.clear();
    collectIds(d.autoPlacements, &ids, [end](const AutoPlacement& p) { return p.start >= end; });
    for (uint32_t id : ids) {
        const AutoPlacement* p = d.automationPlacementById(id);
        if (p) e.moveAutomationPlacement(id, p->start - shift);
    }

    // Markers are kept in tick order: earliest first, so a moved marker never
    // lands on one that has yet to move.
    ids.clear();
    collectIds(d.markers, &ids, [gap](const Marker& m) { return m.tick >= gap; });
    for (uint32_t id : ids) {
        const Marker* m = d.markerById(id);
        if (!m) continue;
        if (m->tick < end)
            e.deleteMarker(id);
        else
            e.moveMarker(id, m->tick - shift);
    }
    ids.free();
}

// A tempo change inside the gap would be lost: the tempo that was in force
// at its end takes its place at the gap's start.
void closeTempo(Editor& e, int64_t gap, int64_t end, double bpm) {
    Array<TempoPointRow> points;
    points.init(e.doc->allocator);
    tempoPointsFrom(*e.doc, gap, &points);
    bool inside = false, atEnd = false;
    for (const TempoPointRow& p : points) {
        inside = inside || p.tick < end;
        atEnd = atEnd || p.tick == end;
        if (p.tick != 0) setTempoRow(e, p.tick, nullptr);
    }
    for (const TempoPointRow& p : points) {
        if (p.tick < end) continue;
        const TempoPointRow row = tempoRow(p.tick - (end - gap), p.bpm, p.ramp);
        setTempoRow(e, row.tick, &row);
    }
    if (inside && !atEnd) {
        const TempoPointRow row = tempoRow(gap, bpm, 0);
        setTempoRow(e, gap, &row);
    }
    points.free();
}

void closeMeters(Editor& e, uint32_t bar, uint32_t count, const Meter& after) {
    const uint32_t end = bar + count;
    Array<Meter> meters;
    meters.init(e.doc->allocator);
    rowsFromBar(e.doc->meters.meters, bar, &meters);
    bool inside = false, atEnd = false;
    for (const Meter& m : meters) {
        inside = inside || m.bar < end;
        atEnd = atEnd || m.bar == end;
        if (m.bar != 0) e.history.setRow(e.doc, kRecordMeter, int32_t(m.bar), nullptr);
    }
    for (Meter m : meters) {
        if (m.bar < end) continue;
        m.bar -= count;
        if (m.bar != 0) m.pickup = 0;
        e.history.setRow(e.doc, kRecordMeter, int32_t(m.bar), &m);
    }
    if (inside && !atEnd) {
        Meter m = after;
        m.bar = bar;
        m.pickup = 0;
        m.reserved = 0;
        e.history.setRow(e.doc, kRecordMeter, int32_t(bar), &m);
    }
    meters.free();
}

void closeKeys(Editor& e, uint32_t bar, uint32_t count, const InForce& was) {
    const uint32_t end = bar + count;
    Array<KeySignature> keys;
    keys.init(e.doc->allocator);
    rowsFromBar(e.doc->keys, bar, &keys);
    bool inside = false, atEnd = false;
    for (const KeySignature& k : keys) {
        inside = inside || k.bar < end;
        atEnd = atEnd || k.bar == end;
        e.history.setRow(e.doc, kRecordKeySignature, int32_t(k.bar), nullptr);
    }
    for (KeySignature k : keys) {
        if (k.bar < end) continue;
        k.bar -= count;
        e.history.setRow(e.doc, kRecordKeySignature, int32_t(k.bar), &k);
    }
    if (was.hasKey && inside && !atEnd) {
        KeySignature k = was.key;
        k.bar = bar;
        e.history.setRow(e.doc, kRecordKeySignature, int32_t(bar), &k);
    }
    keys.free();
}

}  // namespace

EditResult Editor::deleteBars(uint32_t bar, uint32_t count) {
    if (count - 1 > kMaxDeletedBars - 1) return kEditBadArgument;
    if (uint64_t(bar) + count > UINT32_MAX) return kEditBadArgument;
    const uint32_t endBar = bar + count;
    const int64_t gap = doc->meters.barStart(bar);
    const int64_t end = doc->meters.barStart(endBar);
    if (syncPinFrom(*doc, gap)) return kEditBadArgument;

    InForce was{};
    was.bpm = doc->tempo.bpmAt(double(end));
    was.meter = doc->meters.meterAt(endBar);
    if (const KeySignature* k = doc->keyAt(endBar)) {
        was.key = *k;
        was.hasKey = true;
    }

    history.begin(tr<"Delete Bars">());
    splitAcross(*this, end);
    splitAcross(*this, gap);
    removeTimedRows(*this, gap, end);
    closeTempo(*this, gap, end, was.bpm);
    closeMeters(*this, bar, count, was.meter);
    closeKeys(*this, bar, count, was);
    // Smart parts and practice steps lose the ticks of the gap.
    reviseRanges(*this, gap, true, [gap, end](int64_t* start, int64_t* stop) {
        *start = closeGap(*start, gap, end);
        *stop = closeGap(*stop, gap, end);
    });
    history.end();
    return kEditDone;
}

}  // namespace kv
