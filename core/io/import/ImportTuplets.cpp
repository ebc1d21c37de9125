#include <cmath>

#include "core/io/import/ImportModel.h"

// Guitar Pro files mark tuplets beat by beat; brackets are rebuilt from runs
// of marked beats of one track and voice. Triplets are left to the rhythm
// notation, which finds them by itself.

namespace kv {

namespace {

// Note-value code of a tuplet unit, 0 when the unit is no plain value.
uint8_t unitCode(double unit) {
    static const double kUnits[] = {960, 480, 240, 120, 60};
    for (uint8_t i = 0; i < 5; ++i)
        if (std::fabs(unit - kUnits[i]) <= kUnits[i] * 0.01) return uint8_t(i + 2);
    return 0;
}

}  // namespace

void flushTuplet(TupletSlots* slots, ImportScore* model, uint32_t slot) {
    TupletSlot& s = slots->slots[slot];
    s.active = 0;
    if (s.count == 0 || !(s.unit > 0)) return;
    const double groups = s.writtenSum / (double(s.count) * s.unit);
    if (!(groups >= 0.5)) return;
    const uint8_t code = unitCode(s.unit);
    if (!code) return;
    for (uint32_t g = 0; double(g) + 0.5 < groups; ++g) {
        ImportTuplet* t = reserveImportTuplet(model);
        t->bar = uint32_t(s.bar);
        t->track = uint8_t(slot / 4);
        t->voice = uint8_t(slot % 4);
        t->count = s.count;
        t->normal = s.normal;
        t->unit = code;
        t->offset = s.start + double(g) * s.unit * double(s.normal);
        t->length = s.unit * double(s.normal);
    }
}

void flushTuplets(TupletSlots* slots, ImportScore* model) {
    for (uint32_t i = 0; i < kTupletSlotCount; ++i)
        if (slots->slots[i].active) flushTuplet(slots, model, i);
}

void accumulateTuplet(TupletSlots* slots, ImportScore* model, uint32_t track, uint32_t voice, int32_t bar,
                      double offset, double writtenLength, double unit, uint8_t count, uint8_t normal,
                      double playedLength) {
    const uint32_t index = (track % 128) * 4 + voice % 4;
    TupletSlot& s = slots->slots[index];
    if (s.active && (s.count != count || s.bar != bar)) flushTuplet(slots, model, index);
    if (count == 0 || count == 3) return;
    if (!s.active) {
        s.active = 1;
        s.bar = bar;
        s.count = count;
        s.normal = normal;
        s.start = offset;
        s.unit = unit;
        s.writtenSum = 0;
        s.playedSum = 0;
    } else if (unit < s.unit) {
        s.unit = unit;
    }
    s.writtenSum += writtenLength;
    s.playedSum += playedLength;
    const double group = double(s.count) * s.unit;
    if (group > 0 && s.writtenSum >= group - 0.5) {
        const double multiple = std::round(s.writtenSum / group) * group;
        if (std::fabs(s.writtenSum - multiple) <= 0.5) flushTuplet(slots, model, index);
    }
}

}  // namespace kv
