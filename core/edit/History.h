#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/edit/ChangeIndex.h"
#include "core/edit/HistoryStep.h"
#include "core/model/Components.h"

namespace kv {

struct Document;
struct Permissions;

// Called by the History with (user, step or null, code): 2 a notice before a
// step is judged, before undo, redo and mayEdit (result ignored); 3 the step
// that validator B just refused (result ignored); 0 the step that both
// validators passed (false refuses it); 1 in mayEdit (false: no edit now).
using HistoryOwnerHook = bool (*)(void* user, HistoryStep* step, uint32_t code);

// The undo history of a song: every change an edit makes goes through it,
// grouped into named steps. Steps nest and only the outermost end commits;
// two permission validators and the owner hook may refuse a step, which is
// then rolled back. One thread at a time; no locks.
//
// While a step is recorded, openStep.changes may hold changes that came to do
// nothing (ChangeIndex); they are dropped before the step is judged.
//
// The largest change array a freed step leaves behind is kept for the next
// step, so that big edits repeated (a drag of many notes, rolled back and
// done again at every move) record into memory already in use.
struct History {
    Allocator* allocator;
    Array<HistoryStep> undoStack;  // last = the step undo takes back
    Array<HistoryStep> redoStack;  // last = the step redo brings back
    HistoryStep openStep;
    uint32_t depth;
    const Permissions* validatorA;
    const Permissions* validatorB;
    uint32_t refusalCount;  // steps refused by a validator
    uint32_t refusedArea;
    int32_t refusedTrack;
    char refusedName[32];
    uint32_t revision;  // the last revision given to a committed step
    uint32_t clearedRevision;
    Document* document;  // of the latest recording call
    uint8_t fromReadMusic;  // set by the caller after begin: Read Music's own edit
    HistoryOwnerHook owner;
    void* ownerUser;
    uint32_t ownerRefusalCount;

    ChangeIndex recording;

    void init(Allocator* a);
    void free();

    // Opens a step, or a nested level that keeps the outer step's name.
    void begin(const char* name);
    // Closes a level; the outermost end commits, drops an empty step, or
    // rolls back a refused one.
    void end();
    // Cancels the open step and every nesting level.
    void rollback(Document* doc);

    // Puts (row) or deletes (null) one row; answers whether the key existed.
    bool setRow(Document* doc, uint32_t kind, int32_t key, const void* row);
    // Puts, creates (under this very handle) or deletes (null) one entity;
    // answers whether it was alive. Callers check `next` with isRecordValid first.
    bool recordEntity(Document* doc, uint64_t id, const EntitySnapshot* next);
    // Applies one Read Music sheet change and keeps it when it applied.
    void recordSheetChange(Document* doc, const SheetChange& change);

    // Many changes of one sort (imports, pastes, big edits): the step gets
    // what one call after another would give it (recordEntity for each id,
    // setRow for each row keyed by its first word, setRow with null for each
    // key), while the Document makes them in one pass. With no step open,
    // one unnamed step holds the whole batch.
    void recordEntities(Document* doc, const uint64_t* ids, const EntitySnapshot* next, uint32_t n);
    void setRows(Document* doc, uint32_t kind, const void* rows, uint32_t n);
    void deleteRows(Document* doc, uint32_t kind, const int32_t* keys, uint32_t n);

    // Folds the top n undo steps into the oldest of them; renames it when a
    // name is given.
    bool mergeLast(uint32_t n, const char* name);
    void clear();
    bool undo(Document* doc);
    bool redo(Document* doc);

    const char* undoName() const;
    bool isUndone(uint32_t rev) const;
    bool isRedoable(uint32_t rev) const;
    bool isReadOnly() const;
    bool mayEdit();

private:
    void addChange(bool isRow, uint32_t kind, int32_t key, uint64_t entity, bool existed, const void* before,
                   int32_t oldIndex, bool existsAfter, const void* after, uint32_t size);
    void resetOpenStep();
    void recycle(HistoryStep* step);
    void rollBackOpenStep(Document* doc);
    void markReadBars(Document* doc, const HistoryStep& step);
    void repairSlurs(Document* doc, uint64_t id, const EntitySnapshot* next);
    bool callOwner(HistoryStep* step, uint32_t code);
};

}  // namespace kv
