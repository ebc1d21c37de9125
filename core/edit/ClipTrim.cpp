#include "core/edit/ClipUses.h"
#include "core/edit/Editor.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// Trimming moves a clip's left edge while its music stays where it sounds:
// the content gains or loses time at its start, everything in it moves by
// the same amount the other way, and every placement showing it moves along.

namespace kv {

namespace {

// Audio offsets this little below the source's start count as its start.
constexpr double kOffsetSlack = 0.000001;

}  // namespace

EditResult Editor::trimPlacement(uint32_t placement, int64_t newStart) {
    const Placement* p = doc->placementById(placement);
    if (!p || newStart < 0) return kEditBadArgument;
    if (newStart == p->start) return kEditDone;
    const StoredClip* c = doc->clipById(p->clip);
    if (!c) return kEditBadArgument;
    const uint32_t clip = c->id;
    const int64_t oldStart = p->start;
    const int64_t delta = newStart - oldStart;
    if (delta >= c->length) return kEditBadArgument;
    for (const Placement& o : doc->placements)
        if (o.clip == clip && o.start + delta < 0) return kEditBadArgument;

    ClipContent row = *c;
    row.reserved = 0;
    if (row.source != 0) {
        const TempoMap& tempo = doc->effectiveTempo();
        const double offset = tempo.secondsAt(double(newStart)) - tempo.secondsAt(double(oldStart)) + row.offset;
        if (offset < -kOffsetSlack) return kEditBadArgument;
        row.offset = offset < 0.0 ? 0.0 : offset;
    }
    row.length -= delta;
    fitFades(&row.mods, row.length);

    Array<uint64_t> entities;
    entities.init(doc->allocator);

    history.begin(tr<"Trim Clip">());
    history.setRow(doc, kRecordClipContent, int32_t(clip), &row);

    c = doc->clipById(clip);
    entities.pushMany(c->notes.data, c->notes.count);
    entities.pushMany(c->chords.data, c->chords.count);
    for (uint64_t h : entities) {
        EntitySnapshot s;
        doc->entities.get(h, &s);
        int64_t& start = s.has(ComponentBit::kChord) ? s.chord.start : s.noteCore.start;
        start -= delta;
        // A note that starts before the new edge goes, even when it lasts past it.
        history.recordEntity(doc, h, start < 0 ? nullptr : &s);
    }

    for (uint32_t i = doc->tuplets.count; i-- > 0;) {
        if (i >= doc->tuplets.count || doc->tuplets[i].clip != clip) continue;
        Tuplet t = doc->tuplets[i];
        t.start -= delta;
        // Every tuplet moves by the same amount, so their overlaps stay as they were.
        const bool keep = t.start >= 0 && doc->isRhythmValid(t, false);
        history.setRow(doc, kRecordTuplet, int32_t(t.id), keep ? &t : nullptr);
    }

    followTrim(*this, kRecordPlacement, doc->placements, clip, delta, row.length);
    history.end();

    entities.free();
    return kEditDone;
}

}  // namespace kv
