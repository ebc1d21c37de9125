#include "core/edit/BarShifts.h"
#include "core/edit/Editor.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// Opening a gap of whole bars at a bar line: everything placed in song time
// from there on moves later by the new bars' length. Clips and automation
// that run across the bar line are cut there first. Refusals of the moves
// made inside are ignored: that row keeps its place, the rest still moves.

namespace kv {

namespace {

constexpr uint32_t kMaxInsertedBars = 1000;
constexpr uint64_t kLastSignatureBar = 100000;

// The meter new bars at the start of the song take: the one after a pickup,
// else the first bar's, as a plain meter at bar 0.
Meter startTemplate(const MeterMap& meters) {
    const Meter* first = meters.atBar(0);
    Meter m = first && first->pickup ? meters.meterAt(1) : meters.meterAt(0);
    if (!isMeterValid(m.numerator, m.denominator)) m = Meter{0, 4, 4, 0, 0};
    m.bar = 0;
    m.pickup = 0;
    m.reserved = 0;
    return m;
}

// Whether every row that moves still has a place: a tempo point's tick past
// what its key can hold, or a time or key signature past bar 100000 (the last
// a song file keeps them at), would be lost.
bool shiftFits(const Document& d, uint32_t bar, uint32_t count, int64_t from, int64_t shift) {
    const uint64_t lastBar = kLastSignatureBar > count ? kLastSignatureBar - uint64_t(count) : 0;
    for (const Meter& m : d.meters.meters)
        if (m.bar >= bar && m.bar > lastBar) return false;
    for (const KeySignature& k : d.keys)
        if (k.bar >= bar && k.bar > lastBar) return false;
    for (const TempoPoint& p : d.tempo.points)
        if (p.tick >= from && p.tick > kLastTempoTick - shift) return false;
    return true;
}

void moveTimedRows(Editor& e, int64_t from, int64_t shift) {
    Document& d = *e.doc;
    Array<uint32_t> ids;
    ids.init(d.allocator);
    // Latest first in each table, so nothing lands on a row not yet moved.
    collectIds(d.placements, &ids, [from](const Placement& p) { return p.start >= from; });
    for (uint32_t i = ids.count; i-- > 0;) {
        const Placement* p = d.placementById(ids[i]);
        if (p) e.movePlacement(ids[i], p->start + shift, 0);
    }
    ids.clear();
    collectIds(d.autoPlacements, &ids, [from](const AutoPlacement& p) { return p.start >= from; });
    for (uint32_t i = ids.count; i-- > 0;) {
        const AutoPlacement* p = d.automationPlacementById(ids[i]);
        if (p) e.moveAutomationPlacement(ids[i], p->start + shift);
    }
    ids.clear();
    collectIds(d.markers, &ids, [from](const Marker& m) { return m.tick >= from; });
    for (uint32_t i = ids.count; i-- > 0;) {
        const Marker* m = d.markerById(ids[i]);
        if (m) e.moveMarker(ids[i], m->tick + shift);
    }
    ids.free();
}

// Tempo points from the tick on move later; the song's first point stays,
// without a ramp, so the new bars at the start play at the starting tempo.
void moveTempo(Editor& e, int64_t from, int64_t shift) {
    Array<TempoPointRow> points;
    points.init(e.doc->allocator);
    tempoPointsFrom(*e.doc, from, &points);
    for (const TempoPointRow& p : points)
        if (p.tick != 0) setTempoRow(e, p.tick, nullptr);
    for (uint32_t i = points.count; i-- > 0;) {
        const TempoPointRow row = tempoRow(points[i].tick + shift, points[i].bpm, points[i].ramp);
        setTempoRow(e, row.tick, &row);
    }
    if (points.count && points[0].tick == 0) {
        const TempoPointRow row = tempoRow(0, points[0].bpm, 0);
        setTempoRow(e, 0, &row);
    }
    points.free();
}

void moveMeters(Editor& e, uint32_t bar, uint32_t count) {
    const Meter start = startTemplate(e.doc->meters);
    Array<Meter> meters;
    meters.init(e.doc->allocator);
    rowsFromBar(e.doc->meters.meters, bar, &meters);
    for (const Meter& m : meters)
        if (m.bar != 0) e.history.setRow(e.doc, kRecordMeter, int32_t(m.bar), nullptr);
    for (uint32_t i = meters.count; i-- > 0;) {
        Meter m = meters[i];
        m.bar += count;
        m.pickup = 0;
        e.history.setRow(e.doc, kRecordMeter, int32_t(m.bar), &m);
    }
    if (bar == 0) e.history.setRow(e.doc, kRecordMeter, 0, &start);
    meters.free();
}

// The first bar's key stays at the start and also goes with the music.
void moveKeys(Editor& e, uint32_t bar, uint32_t count) {
    Array<KeySignature> keys;
    keys.init(e.doc->allocator);
    rowsFromBar(e.doc->keys, bar, &keys);
    for (const KeySignature& k : keys) e.history.setRow(e.doc, kRecordKeySignature, int32_t(k.bar), nullptr);
    for (KeySignature k : keys) {
        k.bar += count;
        e.history.setRow(e.doc, kRecordKeySignature, int32_t(k.bar), &k);
    }
    if (bar == 0 && keys.count && keys[0].bar == 0) e.history.setRow(e.doc, kRecordKeySignature, 0, &keys[0]);
    keys.free();
}

}  // namespace

EditResult Editor::insertBars(uint32_t bar, uint32_t count) {
    if (count - 1 > kMaxInsertedBars - 1) return kEditBadArgument;
    if (uint64_t(bar) + count > UINT32_MAX) return kEditBadArgument;
    const MeterMap& meters = doc->meters;
    const int64_t at = meters.barStart(bar);
    int64_t barLength = 0;
    if (bar > 0) {
        barLength = meters.barLength(bar - 1);
    } else {
        const Meter m = startTemplate(meters);
        barLength = int64_t(m.numerator) * (kTicksPerWhole / m.denominator);
    }
    const int64_t shift = barLength * count;
    if (syncPinFrom(*doc, at) || !shiftFits(*doc, bar, count, at, shift)) return kEditBadArgument;

    history.begin(tr<"Insert Bars">());
    splitAcross(*this, at);
    moveTimedRows(*this, at, shift);
    moveTempo(*this, at, shift);
    moveMeters(*this, bar, count);
    moveKeys(*this, bar, count);
    // Smart parts and practice steps that reach past the bar line grow by the
    // new bars; those that begin at or after it move.
    reviseRanges(*this, at, false, [at, shift](int64_t* start, int64_t* end) {
        if (*start >= at) *start += shift;
        *end += shift;
    });
    history.end();
    return kEditDone;
}

}  // namespace kv
