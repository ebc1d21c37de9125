#include <cstring>

#include "core/edit/History.h"
#include "core/model/Document.h"
#include "core/net/Permissions.h"

// Opening and closing steps: only the outermost end judges a step, which the
// validators or the owner may refuse (rolled back) before it is committed.

namespace kv {

void History::init(Allocator* a) {
    allocator = allocatorOrDefault(a);
    undoStack.init(allocator);
    redoStack.init(allocator);
    openStep.init(allocator);
    depth = 0;
    validatorA = nullptr;
    validatorB = nullptr;
    refusalCount = 0;
    refusedArea = 0;
    refusedTrack = 0;
    std::memset(refusedName, 0, sizeof refusedName);
    revision = 0;
    clearedRevision = 0;
    document = nullptr;
    fromReadMusic = 0;
    owner = nullptr;
    ownerUser = nullptr;
    ownerRefusalCount = 0;
    recording.init(allocator);
}

void History::free() {
    for (HistoryStep& s : undoStack) s.free();
    for (HistoryStep& s : redoStack) s.free();
    undoStack.free();
    redoStack.free();
    openStep.free();
    recording.free();
}

void History::resetOpenStep() {
    openStep.changes.clear();
    openStep.sheetChanges.clear();
    std::memset(openStep.name, 0, sizeof openStep.name);
    openStep.revision = 0;
    fromReadMusic = 0;
    recording.reset();
}

void History::recycle(HistoryStep* step) {
    step->sheetChanges.free();
    if (depth == 0 && step->changes.capacity > openStep.changes.capacity) {
        openStep.changes.free();
        openStep.changes = step->changes;
        openStep.changes.clear();
    } else {
        step->changes.free();
    }
    step->changes.init(allocator);
}

bool History::callOwner(HistoryStep* step, uint32_t code) { return owner ? owner(ownerUser, step, code) : true; }

void History::begin(const char* name) {
    if (depth++ > 0) return;  // a nested level keeps the outer step's name
    resetOpenStep();
    HistoryStep::setName(openStep.name, name);
}

void History::rollBackOpenStep(Document* doc) {
    recording.compact(&openStep.changes);
    applySheetChanges(doc, openStep, false);
    applyStepBackward(doc, openStep);
}

void History::rollback(Document* doc) {
    KV_CHECK(depth > 0);
    rollBackOpenStep(doc);
    depth = 0;
    resetOpenStep();
}

void History::end() {
    KV_CHECK(depth > 0);
    if (--depth > 0) return;

    recording.compact(&openStep.changes);
    if (openStep.isEmpty()) {
        resetOpenStep();  // nothing changed: no revision is used
        return;
    }

    const bool readMusic = fromReadMusic != 0;
    Document* doc = document;
    if (doc) {
        callOwner(nullptr, 2);
        uint32_t area = 0;
        int32_t track = 0;
        bool refused = false;
        if (validatorA && !validatorA->check(*doc, openStep, &area, &track)) {
            refused = true;
        } else if (validatorB && !validatorB->check(*doc, openStep, &area, &track)) {
            callOwner(&openStep, 3);
            refused = true;
        }
        if (refused) {
            refusedArea = area;
            refusedTrack = track;
            std::memcpy(refusedName, openStep.name, sizeof refusedName);
            rollBackOpenStep(doc);
            resetOpenStep();
            ++refusalCount;
            return;
        }
        if (owner && !owner(ownerUser, &openStep, 0)) {
            rollBackOpenStep(doc);
            resetOpenStep();
            ++ownerRefusalCount;
            return;
        }
    }

    openStep.revision = ++revision;
    undoStack.push(openStep);  // the stack now owns the step's arrays
    openStep.init(allocator);
    fromReadMusic = 0;
    recording.reset();
    for (HistoryStep& s : redoStack) recycle(&s);
    redoStack.clear();

    if (doc && doc->sheets.items.count && !readMusic) markReadBars(doc, undoStack.data[undoStack.count - 1]);
}

}  // namespace kv
