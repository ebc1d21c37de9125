#include <cstring>

#include "core/edit/ClipUses.h"
#include "core/edit/Editor.h"
#include "core/edit/RowStep.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// Automation placements, the same moves as those of clip placements: move,
// resize, repeat, trim, duplicate, unlink, delete, and move or copy to
// another lane of the same kind.

namespace kv {

namespace {

EditResult writePlacement(Editor& e, const AutoPlacement& before, const AutoPlacement& after, const char* name) {
    if (std::memcmp(&before, &after, sizeof after) != 0) rowStep(e, name, kRecordAutoPlacement, after.id, &after);
    return kEditDone;
}

// A copy of the clip row under a new id on `lane`, with copies of its points.
uint32_t copyClip(Editor& e, const StoredAutoClip& clip, uint32_t lane) {
    AutoContent row{e.doc->takeNextId(), lane, clip.length};
    const uint32_t from = clip.id;
    e.history.setRow(e.doc, kRecordAutoContent, int32_t(row.id), &row);
    e.copyAutomationPoints(from, row.id);
    return row.id;
}

EditResult answerNew(const Document& d, uint32_t id, uint32_t* out) {
    if (!d.automationPlacementById(id)) return kEditRefused;
    if (out) *out = id;
    return kEditDone;
}

}  // namespace

void Editor::copyAutomationPoints(uint32_t from, uint32_t to) {
    const StoredAutoClip* source = doc->automationClipById(from);
    if (!source || !doc->automationClipById(to)) return;
    Array<uint64_t> points;
    points.init(doc->allocator);
    points.pushMany(source->points.data, source->points.count);
    for (uint64_t h : points) {
        EntitySnapshot s;
        doc->entities.get(h, &s);
        s.pointClip.clip = int32_t(to);
        uint64_t id = 0;
        doc->newEntityId(&id);
        if (isRecordValid(*doc, s)) history.recordEntity(doc, id, &s);
    }
    points.free();
}

EditResult Editor::moveAutomationPlacement(uint32_t placement, int64_t start) {
    const AutoPlacement* p = doc->automationPlacementById(placement);
    if (!p || start < 0) return kEditBadArgument;
    AutoPlacement next = *p;
    next.start = start;
    return writePlacement(*this, *p, next, tr<"Move Clip">());
}

EditResult Editor::resizeAutomationClip(uint32_t placement, int64_t length) {
    const AutoPlacement* p = doc->automationPlacementById(placement);
    const StoredAutoClip* c = p ? doc->automationClipById(p->clip) : nullptr;
    if (!c || length <= 0) return kEditBadArgument;
    if (c->length == length) return kEditDone;
    const AutoContent row{c->id, c->laneId, length};
    rowStep(*this, tr<"Resize Clip">(), kRecordAutoContent, row.id, &row);
    return kEditDone;
}

EditResult Editor::setAutomationPlacementSpan(uint32_t placement, int64_t span) {
    const AutoPlacement* p = doc->automationPlacementById(placement);
    if (!p || span < 0) return kEditBadArgument;
    const StoredAutoClip* c = doc->automationClipById(p->clip);
    AutoPlacement next = *p;
    next.span = c && span == c->length ? 0 : span;
    return writePlacement(*this, *p, next, tr<"Repeat Clip">());
}

EditResult Editor::trimAutomationPlacement(uint32_t placement, int64_t newStart) {
    const AutoPlacement* p = doc->automationPlacementById(placement);
    if (!p || newStart < 0) return kEditBadArgument;
    if (newStart == p->start) return kEditDone;
    const StoredAutoClip* c = doc->automationClipById(p->clip);
    if (!c) return kEditBadArgument;
    const uint32_t clip = c->id;
    const int64_t delta = newStart - p->start;
    if (delta >= c->length) return kEditBadArgument;
    for (const AutoPlacement& o : doc->autoPlacements)
        if (o.clip == clip && o.start + delta < 0) return kEditBadArgument;

    const AutoContent row{clip, c->laneId, c->length - delta};
    Array<uint64_t> points;
    points.init(doc->allocator);
    points.pushMany(c->points.data, c->points.count);

    history.begin(tr<"Trim Clip">());
    history.setRow(doc, kRecordAutoContent, int32_t(clip), &row);
    for (uint64_t h : points) {
        EntitySnapshot s;
        doc->entities.get(h, &s);
        s.automationPoint.tick -= delta;
        history.recordEntity(doc, h, s.automationPoint.tick < 0 ? nullptr : &s);
    }
    followTrim(*this, kRecordAutoPlacement, doc->autoPlacements, clip, delta, row.length);
    history.end();

    points.free();
    return kEditDone;
}

EditResult Editor::duplicateAutomationPlacement(uint32_t placement, int64_t start, bool linked,
                                                uint32_t* outPlacement) {
    if (outPlacement) *outPlacement = 0;
    const AutoPlacement* p = doc->automationPlacementById(placement);
    const StoredAutoClip* c = p ? doc->automationClipById(p->clip) : nullptr;
    if (!c || start < 0) return kEditBadArgument;
    AutoPlacement copy = *p;
    copy.start = start;
    if (linked) {
        history.begin(tr<"Duplicate Clip (Linked)">());
    } else {
        history.begin(tr<"Duplicate Clip">());
        copy.clip = copyClip(*this, *c, c->laneId);
    }
    copy.id = doc->takeNextId();
    history.setRow(doc, kRecordAutoPlacement, int32_t(copy.id), &copy);
    history.end();
    return answerNew(*doc, copy.id, outPlacement);
}

EditResult Editor::makeAutomationUnique(uint32_t placement) {
    const AutoPlacement* p = doc->automationPlacementById(placement);
    if (!p) return kEditBadArgument;
    const StoredAutoClip* c = doc->automationClipById(p->clip);
    if (!c || doc->linkedAutomationCount(placement) <= 1) return kEditDone;
    AutoPlacement next = *p;
    history.begin(tr<"Make Unique">());
    next.clip = copyClip(*this, *c, c->laneId);
    history.setRow(doc, kRecordAutoPlacement, int32_t(next.id), &next);
    history.end();
    return kEditDone;
}

EditResult Editor::deleteAutomationPlacement(uint32_t placement) {
    const AutoPlacement* p = doc->automationPlacementById(placement);
    if (!p) return kEditBadArgument;
    const uint32_t clip = p->clip;
    history.begin(tr<"Delete Clip">());
    history.setRow(doc, kRecordAutoPlacement, int32_t(placement), nullptr);
    if (!isAutomationClipShown(*doc, clip)) eraseAutomationClip(*this, clip);
    history.end();
    return kEditDone;
}

EditResult Editor::moveOrCopyAutomationPlacement(uint32_t placement, uint32_t lane, int64_t start, bool copy,
                                                 uint32_t* outPlacement) {
    if (outPlacement) *outPlacement = 0;
    const AutoPlacement* p = doc->automationPlacementById(placement);
    if (!p || start < 0) return kEditBadArgument;
    const uint32_t ownLane = doc->laneOfPlacement(*p);
    if (!copy && lane == ownLane) {
        const EditResult r = moveAutomationPlacement(placement, start);
        if (r == kEditDone && outPlacement) *outPlacement = placement;
        return r;
    }
    if (!doc->automationLanesCompatible(ownLane, lane)) return kEditBadArgument;

    AutoPlacement next = *p;
    const uint32_t oldClip = p->clip;
    history.begin(copy ? tr<"Duplicate Clip">() : tr<"Move Clip">());
    next.clip = copyClip(*this, *doc->automationClipById(oldClip), lane);
    next.start = start;
    if (copy) next.id = doc->takeNextId();
    history.setRow(doc, kRecordAutoPlacement, int32_t(next.id), &next);
    if (!copy && !isAutomationClipShown(*doc, oldClip)) eraseAutomationClip(*this, oldClip);
    history.end();
    return answerNew(*doc, next.id, outPlacement);
}

}  // namespace kv
