#include <cstring>

#include "core/edit/Editor.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// Cutting a placement in two at a tick. The second part begins at the cut:
// on a pass boundary of a repeated clip it shows the same clip; anywhere
// else it gets a clip of its own whose music is rotated to start at the cut.

namespace kv {

namespace {

// The offset of a tick inside one pass of a clip of length `length` (> 0).
int64_t offsetInPass(int64_t ticks, int64_t length) {
    const int64_t r = ticks % length;
    return r < 0 ? r + length : r;
}

// A span equal to the clip's length is stored as 0 (one pass).
int64_t storedSpan(int64_t span, int64_t clipLength) { return span == clipLength ? 0 : span; }

// A copy of the clip whose notes and chords start `cut` ticks earlier,
// wrapping round its end, with its tuplets shifted the same way (those that
// no longer fit are left out); answers its id. Joins the open step.
uint32_t rotatedClip(Editor& e, uint32_t clip, int64_t cut) {
    Document& d = *e.doc;
    const StoredClip* c = d.clipById(clip);
    ClipContent row = *c;
    row.reserved = 0;
    row.id = d.takeNextId();
    const int64_t length = row.length;
    e.history.setRow(&d, kRecordClipContent, int32_t(row.id), &row);

    c = d.clipById(clip);
    Array<uint64_t> entities;
    entities.init(d.allocator);
    entities.pushMany(c->notes.data, c->notes.count);
    entities.pushMany(c->chords.data, c->chords.count);
    for (uint64_t h : entities) {
        EntitySnapshot s;
        d.entities.get(h, &s);
        const bool chord = s.has(ComponentBit::kChord);
        int64_t& start = chord ? s.chord.start : s.noteCore.start;
        start = offsetInPass(start - cut, length);
        if (chord)
            s.chordClip.clip = int32_t(row.id);
        else
            s.noteClip.clip = int32_t(row.id);
        if (!isRecordValid(d, s)) continue;
        uint64_t id = 0;
        d.newEntityId(&id);
        e.history.recordEntity(&d, id, &s);
    }
    entities.free();
    e.copyClipRhythms(clip, row.id, -cut);
    return row.id;
}

// The new placement's id after the step, when its row was kept; else 0.
EditResult answerKept(const Document& d, uint32_t id, bool automation, uint32_t* out) {
    const bool kept =
        id != 0 && (automation ? d.automationPlacementById(id) != nullptr : d.placementById(id) != nullptr);
    if (!kept) return kEditRefused;
    if (out) *out = id;
    return kEditDone;
}

}  // namespace

EditResult Editor::splitPlacement(uint32_t placement, int64_t tick, uint32_t* outPlacement) {
    if (outPlacement) *outPlacement = 0;
    const Placement* p = doc->placementById(placement);
    const StoredClip* c = p ? doc->clipById(p->clip) : nullptr;
    if (!c || c->length <= 0) return kEditBadArgument;
    const int64_t start = p->start;
    const int64_t length = doc->placementLength(*p);
    const int64_t clipLength = c->length;
    const bool audio = c->source != 0;
    if (tick <= start || tick - start >= length) return kEditBadArgument;
    // Audio has no music to rotate: only a cut inside its first pass can be made.
    if (audio && tick - start >= clipLength) return kEditBadArgument;
    const int64_t cut = offsetInPass(tick - start, clipLength);

    Placement first = *p;
    Placement second = *p;
    history.begin(tr<"Split Clip">());
    second.id = doc->takeNextId();
    second.start = tick;
    second.span = start + length - tick;
    if (cut != 0 && audio) {
        // The second part is its own clip of the same source, trimmed to the cut.
        uint32_t copy = 0;
        if (duplicatePlacement(placement, start, false, &copy) == kEditDone) {
            setPlacementSpan(copy, 0);
            trimPlacement(copy, tick);
            second.id = copy;
        } else {
            second.id = 0;
        }
    } else {
        if (cut != 0) second.clip = rotatedClip(*this, first.clip, cut);
        second.span = storedSpan(second.span, clipLength);
        history.setRow(doc, kRecordPlacement, int32_t(second.id), &second);
    }
    if (second.id != 0) {
        first.span = storedSpan(tick - start, clipLength);
        history.setRow(doc, kRecordPlacement, int32_t(first.id), &first);
    }
    history.end();
    return answerKept(*doc, second.id, false, outPlacement);
}

uint32_t Editor::splitAutomationPlacementAt(uint32_t placement, int64_t tick) {
    const AutoPlacement* p = doc->automationPlacementById(placement);
    const StoredAutoClip* c = p ? doc->automationClipById(p->clip) : nullptr;
    if (!c || c->length <= 0) return 0;
    const int64_t start = p->start;
    const int64_t length = doc->automationPlacementLength(*p);
    const int64_t clipLength = c->length;
    if (tick <= start || tick - start >= length) return 0;
    const int64_t cut = offsetInPass(tick - start, clipLength);

    // One undo step when called alone, named as the duplicate names itself.
    history.begin(cut == 0 ? tr<"Duplicate Clip (Linked)">() : tr<"Duplicate Clip">());
    uint32_t copy = 0;
    if (duplicateAutomationPlacement(placement, tick - cut, cut == 0, &copy) == kEditDone) {
        setAutomationPlacementSpan(copy, start + length + cut - tick);
        if (cut != 0) trimAutomationPlacement(copy, tick);
        setAutomationPlacementSpan(placement, tick - start);
    }
    history.end();
    return answerKept(*doc, copy, true, nullptr) == kEditDone ? copy : 0;
}

EditResult Editor::splitAutomationPlacement(uint32_t placement, int64_t tick, uint32_t* outPlacement) {
    if (outPlacement) *outPlacement = 0;
    const uint32_t id = splitAutomationPlacementAt(placement, tick);
    if (id == 0) return kEditBadArgument;
    if (outPlacement) *outPlacement = id;
    return kEditDone;
}

}  // namespace kv
