#include "core/model/NoteEffects.h"

namespace kv {

namespace {

// Value of a polyline at p: held flat before its first and after its last point.
template <class Point, class ValueOf>
float valueAt(const Point* points, uint32_t n, uint32_t p, ValueOf value) {
    if (n == 0) return 0.0f;
    if (p <= points[0].position) return float(value(points[0]));
    if (p >= points[n - 1].position) return float(value(points[n - 1]));
    for (uint32_t i = 1; i < n; ++i) {
        uint32_t a = points[i - 1].position;
        uint32_t b = points[i].position;
        if (a <= p && p < b) {
            float va = float(value(points[i - 1]));
            float vb = float(value(points[i]));
            return va + (vb - va) * float(p - a) / float(b - a);
        }
    }
    // Points out of order: nothing encloses p.
    return float(value(points[n - 1]));
}

struct PositionList {
    uint16_t* items;
    uint32_t count;

    void add(uint16_t p) {
        uint32_t at = 0;
        while (at < count && items[at] < p) ++at;
        if (at < count && items[at] == p) return;
        if (count == kPitchCurvePoints) return;  // full: later positions are dropped
        for (uint32_t i = count; i > at; --i) items[i] = items[i - 1];
        items[at] = p;
        ++count;
    }
};

uint32_t bendPoints(const Bend* bend) { return bend ? (bend->count < 8 ? bend->count : 8) : 0; }
uint32_t curvePoints(const ModCurve& c) { return c.pointCount < 6 ? c.pointCount : 6; }
uint32_t curveCount(const Mods* mods) { return mods ? (mods->count < 3 ? mods->count : 3) : 0; }

}  // namespace

uint32_t notePitchCurve(const Bend* bend, const Mods* mods, int32_t detune, uint16_t positions[kPitchCurvePoints],
                        float values[kPitchCurvePoints]) {
    PositionList list = {positions, 0};
    for (uint32_t i = 0; i < bendPoints(bend); ++i) list.add(bend->points[i].position);
    for (uint32_t c = 0; c < curveCount(mods); ++c) {
        const ModCurve& curve = mods->curves[c];
        if (curve.target != ModTarget::kPitch) continue;
        for (uint32_t i = 0; i < curvePoints(curve); ++i) list.add(curve.points[i].position);
    }
    if (list.count == 0) {
        if (detune == 0) return 0;
        list.add(0);
    }
    for (uint32_t k = 0; k < list.count; ++k) {
        uint32_t p = positions[k];
        float v = float(detune);
        if (bend) v += valueAt(bend->points, bendPoints(bend), p, [](const BendPoint& q) { return q.cents; });
        for (uint32_t c = 0; c < curveCount(mods); ++c) {
            const ModCurve& curve = mods->curves[c];
            if (curve.target != ModTarget::kPitch) continue;
            v += valueAt(curve.points, curvePoints(curve), p, [](const ModPoint& q) { return q.value; });
        }
        values[k] = v;
    }
    return list.count;
}

}  // namespace kv
