#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

// One printed source of music kept inside a song (a PDF or a set of pictures).
struct Sheet {
    uint32_t id;
    uint8_t kind;  // 0 a PDF, 1 pictures
    char name[64];
    uint32_t pageCount;
};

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

}  // namespace kv
