#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

// Review item of one read bar on one page.
struct SheetBar {
    int32_t bar;  // the song's bar index
    int16_t page;
    uint8_t state;  // 0 nothing to check, 1 to check
    uint8_t flag;   // kept with the bar by the reading
    float x0, y0, x1, y1;  // the bar's box on the page
    float confidence;      // 0..1; 1 means checked
};

// One read note.
struct SheetSymbol {
    int32_t track;  // song track id
    uint8_t noteKey;  // string on tab-shown fretted tracks, else the pitch
    uint8_t reserved;
    int16_t page;
    int64_t tick;  // song tick
    float x0, y0, x1, y1;
    float confidence;
    float reserved2;
};

// One printed source of music kept inside a song (a PDF or a set of pictures).
struct Sheet {
    uint32_t id;
    uint8_t kind;  // 0 a PDF, 1 pictures
    char name[64];
    uint32_t pageCount;
    Array<unsigned char> bytes;  // the PDF file; empty for pictures
    Array<SheetBar> bars;
    Array<SheetSymbol> symbols;  // sorted by tick
};

// One change to the review state of a bar item (kind 0) or a read note
// (kind 1), as a History step keeps it: 48 bytes, reserved bytes zero.
struct SheetChange {
    uint32_t sheet;
    uint8_t kind;
    uint8_t noteKey;  // symbols
    int16_t page;
    int32_t key;  // the bar index for bar items, the track id for symbols
    uint32_t reserved0;
    int64_t tick;  // symbols; 0 for bar items
    float x0, y0;  // bar items: tells the items of one bar apart
    uint8_t stateBefore;
    uint8_t stateAfter;
    uint8_t reserved1[2];
    float valueBefore;  // the confidence
    float valueAfter;
    uint32_t reserved2;
};
static_assert(sizeof(SheetChange) == 48);

constexpr uint8_t kSheetChangeBar = 0;
constexpr uint8_t kSheetChangeSymbol = 1;

// The song's Read Music sheets and the pending read request.
struct ReadSheets {
    Allocator* allocator;
    Array<Sheet*> items;  // in insertion order
    uint32_t nextId;
    uint32_t revision;  // raised by every change, so the Read Music views redraw
    uint32_t pendingSheet;
    int64_t pendingTick;
    uint8_t pendingReread;
};

void sheetPoolInit(ReadSheets* pool, Allocator* allocator);
void sheetFree(ReadSheets* pool, Sheet* sheet);
// Frees every sheet and the list, clears the request and raises the revision.
void sheetPoolFree(ReadSheets* pool);

// Adds a sheet (bytes copied) and answers its id, or 0 when refused: too many
// bytes, a PDF without bytes, or an id already used. Id 0 takes the next one.
uint32_t addPdfSheet(ReadSheets* pool, const char* name, const void* bytes, uint64_t length, uint32_t pageCount,
                     uint8_t kind, uint32_t id);
Sheet* sheetById(const ReadSheets* pool, uint32_t id);

// An edit changed the notes of a bar: its bar items and the read notes in
// [tickStart, tickEnd) count as checked. Not recorded for undo; true when
// anything changed.
bool markBarEdited(ReadSheets* pool, int32_t bar, int64_t tickStart, int64_t tickEnd);

// Applies a recorded change with its after (forward) or before values; false,
// changing nothing, when its sheet or item is not there.
bool applySheetChange(ReadSheets* pool, const SheetChange& change, bool forward);

}  // namespace kv
