#include "core/read/ReadSheets.h"

namespace kv {

void sheetPoolInit(ReadSheets* pool, Allocator* allocator) {
    pool->allocator = allocatorOrDefault(allocator);
    pool->items.init(pool->allocator);
    pool->nextId = 1;
    pool->revision = 0;
    pool->pendingSheet = 0;
    pool->pendingTick = 0;
    pool->pendingReread = 0;
}

void sheetFree(ReadSheets* pool, Sheet* sheet) {
    Allocator* a = allocatorOrDefault(pool->allocator);
    a->free(a->user, sheet, sizeof *sheet);
}

void sheetPoolFree(ReadSheets* pool) {
    for (Sheet* s : pool->items) sheetFree(pool, s);
    pool->items.free();
    pool->pendingSheet = 0;
    ++pool->revision;
}

}  // namespace kv
