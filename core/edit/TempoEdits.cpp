#include <cstring>

#include "core/edit/Editor.h"
#include "core/edit/RowStep.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// Tempo points and time signatures. Points are keyed by the low 32 bits of
// their tick, so only ticks that fit 32 bits can be edited.

namespace kv {

namespace {

constexpr uint32_t kMaxMeterBar = 100000;

constexpr int64_t kMaxTempoTick = 0xFFFFFFFFll;

bool tickInRange(int64_t tick) { return tick >= 0 && tick <= kMaxTempoTick; }

// The stored point at exactly that tick.
bool pointAt(const Document& d, int64_t tick, TempoPointRow* out) {
    return d.get(kRecordTempoPoint, uint32_t(tick), out) && out->tick == tick;
}

}  // namespace

EditResult Editor::setTempo(int64_t tick, double bpm) {
    if (!tickInRange(tick) || !(bpm >= 10.0 && bpm <= 999.0)) return kEditBadArgument;
    TempoPointRow row{};
    const bool existed = pointAt(*doc, tick, &row);
    const uint8_t ramp = existed ? row.ramp : 0;
    row = TempoPointRow{};
    row.tick = tick;
    row.bpm = bpm;
    row.ramp = ramp;
    rowStep(*this, tr<"Change Tempo">(), kRecordTempoPoint, uint32_t(tick), &row);
    return kEditDone;
}

EditResult Editor::setTempoRamp(int64_t tick, bool ramp) {
    TempoPointRow row{};
    if (!tickInRange(tick) || !pointAt(*doc, tick, &row)) return kEditBadArgument;
    if ((row.ramp != 0) == ramp) return kEditDone;
    row.ramp = ramp ? 1 : 0;
    rowStep(*this, ramp ? tr<"Ramp Tempo">() : tr<"Hold Tempo">(), kRecordTempoPoint, uint32_t(tick), &row);
    return kEditDone;
}

EditResult Editor::removeTempoChange(int64_t tick) {
    TempoPointRow row{};
    if (tick < 1 || tick > kMaxTempoTick || !pointAt(*doc, tick, &row)) return kEditBadArgument;
    rowStep(*this, tr<"Remove Tempo Change">(), kRecordTempoPoint, uint32_t(tick), nullptr);
    return kEditDone;
}

EditResult Editor::setTimeSignature(uint32_t bar, uint32_t numerator, uint32_t denominator) {
    // Bars past 100000 are no bars of a song file, as for key signatures.
    if (!isMeterValid(numerator, denominator) || bar > kMaxMeterBar) return kEditBadArgument;
    const Meter* first = bar == 0 ? doc->meters.atBar(0) : nullptr;
    Meter m{bar, uint8_t(numerator), uint8_t(denominator), uint8_t(first ? first->pickup : 0), 0};
    rowStep(*this, tr<"Change Time Signature">(), kRecordMeter, bar, &m);
    return kEditDone;
}

EditResult Editor::togglePickup(bool pickup) {
    const Meter* first = doc->meters.atBar(0);
    if (first && (first->pickup != 0) == pickup) return kEditDone;
    if (!first && !pickup) return kEditDone;
    Meter m = doc->meters.meterAt(0);
    m.bar = 0;
    m.pickup = pickup ? 1 : 0;
    m.reserved = 0;
    rowStep(*this, pickup ? tr<"Make the First Bar a Pickup">() : tr<"Count the First Bar">(), kRecordMeter, 0, &m);
    return kEditDone;
}

EditResult Editor::removeTimeSignature(uint32_t bar) {
    if (bar == 0 || !doc->meters.atBar(bar)) return kEditBadArgument;
    rowStep(*this, tr<"Remove Time Signature">(), kRecordMeter, bar, nullptr);
    return kEditDone;
}

}  // namespace kv
