#include "core/edit/History.h"
#include "core/model/Document.h"
#include "core/net/Permissions.h"

// Moving committed steps between the undo and redo stacks, folding them and
// the questions the interface asks about them. Only for an idle History.

namespace kv {

namespace {

bool isListenOnly(const Permissions* p) { return p && p->isListenOnly(); }

HistoryStep popStep(Array<HistoryStep>* stack) {
    const uint32_t count = stack->count;
    KV_CHECK(count > 0);
    return stack->data[--stack->count];
}

}  // namespace

bool History::undo(Document* doc) {
    KV_CHECK(depth == 0);
    callOwner(nullptr, 2);
    if (isListenOnly(validatorA) || isListenOnly(validatorB) || !undoStack.count) return false;
    if (validatorB && !validatorB->check(*doc, undoStack.data[undoStack.count - 1], nullptr, nullptr)) return false;
    HistoryStep step = popStep(&undoStack);
    applySheetChanges(doc, step, false);
    applyStepBackward(doc, step);
    redoStack.push(step);
    return true;
}

bool History::redo(Document* doc) {
    KV_CHECK(depth == 0);
    callOwner(nullptr, 2);
    if (isListenOnly(validatorA) || isListenOnly(validatorB) || !redoStack.count) return false;
    if (validatorB && !validatorB->check(*doc, redoStack.data[redoStack.count - 1], nullptr, nullptr)) return false;
    HistoryStep step = popStep(&redoStack);
    applyStepForward(doc, step);
    applySheetChanges(doc, step, true);
    undoStack.push(step);
    return true;
}

bool History::mergeLast(uint32_t n, const char* name) {
    if (n == 0 || undoStack.count < n || depth > 0) return false;
    const uint32_t first = undoStack.count - n;
    HistoryStep& into = undoStack.data[first];
    for (uint32_t i = first + 1; i < undoStack.count; ++i) {
        HistoryStep& s = undoStack.data[i];
        into.changes.pushMany(s.changes.data, s.changes.count);
        into.sheetChanges.pushMany(s.sheetChanges.data, s.sheetChanges.count);
        recycle(&s);
    }
    undoStack.count = first + 1;
    if (name) HistoryStep::setName(into.name, name);
    return true;
}

void History::clear() {
    KV_CHECK(depth == 0);
    for (HistoryStep& s : undoStack) recycle(&s);
    for (HistoryStep& s : redoStack) recycle(&s);
    undoStack.clear();
    redoStack.clear();
    clearedRevision = revision;
}

const char* History::undoName() const { return undoStack.count ? undoStack.data[undoStack.count - 1].name : ""; }

bool History::isUndone(uint32_t rev) const {
    if (rev == 0 || rev <= clearedRevision || rev > revision) return false;
    for (const HistoryStep& s : undoStack)
        if (s.revision == rev) return false;
    return true;
}

bool History::isRedoable(uint32_t rev) const {
    if (rev == 0) return false;
    for (const HistoryStep& s : redoStack)
        if (s.revision == rev) return true;
    return false;
}

bool History::isReadOnly() const { return isListenOnly(validatorA) || isListenOnly(validatorB); }

bool History::mayEdit() {
    if (owner) {
        owner(ownerUser, nullptr, 2);
        if (!owner(ownerUser, nullptr, 1)) return false;
    }
    return !isListenOnly(validatorB);
}

}  // namespace kv
