#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/model/Records.h"
#include "core/read/ReadSheets.h"

namespace kv {

struct Document;

// Room for any row image and for an entity snapshot; bytes behind an image's
// own size stay zero.
constexpr uint32_t kHistoryImageBytes = 576;

// One change of a step: a table row or an entity, with its images before and
// after. Images compare byte for byte over their own size.
struct HistoryChange {
    uint8_t isRow;          // 1 a table row, 0 an entity
    uint8_t kind;           // row kind 1..31; 0 for an entity
    uint8_t existedBefore;
    uint8_t existsAfter;
    int32_t rowKey;         // 0 for an entity
    uint64_t entityId;      // 0 for a row
    int32_t oldIndex;       // the row's position before the change, -1 when new; 0 for an entity
    int32_t newIndex;       // where a forward replay inserts the row; -1 the table's own place
    alignas(8) unsigned char before[kHistoryImageBytes];
    alignas(8) unsigned char after[kHistoryImageBytes];
};
static_assert(kMaxRowSize <= kHistoryImageBytes);

// One named transaction.
struct HistoryStep {
    Array<HistoryChange> changes;      // in recording order
    char name[32];                     // undo name, UTF-8, at most 31 bytes
    Array<SheetChange> sheetChanges;   // in recording order
    uint32_t revision;                 // given at commit; 0 while open

    // Copies an undo name (null for none), cut so that it never ends inside a character.
    static void setName(char (&field)[32], const char* text);
    // Builds into out (fresh arrays over allocator) the step that takes src back
    // when replayed forward. Sheet changes and revision are not copied.
    static void inverted(const HistoryStep& src, Allocator* allocator, HistoryStep* out);

    void init(Allocator* allocator);
    void free();
    bool isEmpty() const { return changes.count == 0 && sheetChanges.count == 0; }
};

// Image size of a change: the kind's row size, or the entity snapshot's.
uint32_t changeImageSize(const HistoryChange& c);

// Writes every after image in order.
void applyStepForward(Document* doc, const HistoryStep& step);
// Writes every before image in reverse order; a deleted row returns to its old place.
void applyStepBackward(Document* doc, const HistoryStep& step);
// Replays the step's sheet changes: forward in order with their after values,
// backward in reverse order with their before values.
void applySheetChanges(Document* doc, const HistoryStep& step, bool forward);

}  // namespace kv
