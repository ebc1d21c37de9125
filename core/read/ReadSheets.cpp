#include "core/read/ReadSheets.h"

#include <cstring>

#include "core/model/RowText.h"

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

namespace {

void pageFree(Allocator* a, SheetPage* page) {
    page->file.free();
    page->readable.free();
    page->preparedPng.free();
    page->staves.free();
    a->free(a->user, page, sizeof *page);
}

// A new empty sheet in the pool; null when the id cannot be had.
Sheet* newSheet(ReadSheets* pool, const char* name, uint8_t kind, uint32_t pageCount, uint32_t id) {
    if (id != 0 && sheetById(pool, id)) return nullptr;
    if (id == 0) id = pool->nextId;
    if (id == 0 || id == UINT32_MAX) return nullptr;
    Allocator* a = allocatorOrDefault(pool->allocator);
    Sheet* s = static_cast<Sheet*>(a->alloc(a->user, sizeof(Sheet), alignof(Sheet)));
    KV_CHECK_MSG(s, "grown");
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->id = id;
    s->kind = kind;
    setRowText(s->name, name);
    s->pageCount = pageCount;
    s->bytes.init(a);
    s->bars.init(a);
    s->symbols.init(a);
    s->pages.init(a);
    s->readings.init(a);
    return s;
}

void addToPool(ReadSheets* pool, Sheet* s) {
    pool->items.push(s);
    if (pool->nextId <= s->id) pool->nextId = s->id + 1;
    ++pool->revision;
}

bool bytesInRange(const void* bytes, uint64_t length) { return bytes && length >= 1 && length <= 0x7FFFFFFFu; }

}  // namespace

void sheetFree(ReadSheets* pool, Sheet* sheet) {
    Allocator* a = allocatorOrDefault(pool->allocator);
    sheet->bytes.free();
    sheet->bars.free();
    sheet->symbols.free();
    for (SheetPage* page : sheet->pages) pageFree(a, page);
    sheet->pages.free();
    for (PageReading* reading : sheet->readings) {
        Allocator* owner = reading->allocator;
        pageReadingFree(reading);
        owner->free(owner->user, reading, sizeof *reading);
    }
    sheet->readings.free();
    a->free(a->user, sheet, sizeof *sheet);
}

void sheetPoolFree(ReadSheets* pool) {
    for (Sheet* s : pool->items) sheetFree(pool, s);
    pool->items.free();
    pool->pendingSheet = 0;
    ++pool->revision;
}

Sheet* sheetById(const ReadSheets* pool, uint32_t id) {
    for (Sheet* s : pool->items)
        if (s->id == id) return s;
    return nullptr;
}

uint32_t addPdfSheet(ReadSheets* pool, const char* name, const void* bytes, uint64_t length, uint32_t pageCount,
                     uint8_t kind, uint32_t id) {
    if (length > 0x7FFFFFFFu) return 0;
    if (kind != 1 && (!bytes || length == 0)) return 0;
    Sheet* s = newSheet(pool, name, kind, pageCount, id);
    if (!s) return 0;
    if (bytes && length) s->bytes.pushMany(static_cast<const unsigned char*>(bytes), uint32_t(length));
    addToPool(pool, s);
    return s->id;
}

uint32_t addPictureSheet(ReadSheets* pool, const char* name, const PictureInput* pictures, uint32_t count,
                         uint32_t id) {
    if (!pictures || count == 0 || count > 65535) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PictureInput& p = pictures[i];
        uint32_t w, h;
        if (!bytesInRange(p.file, p.fileLength) || (p.readable && p.readableLength > 0x7FFFFFFFu)) return 0;
        bool hasReadable = p.readable && p.readableLength;
        if (!(hasReadable ? pictureSize(p.readable, p.readableLength, &w, &h) : pictureSize(p.file, p.fileLength, &w, &h)))
            return 0;
    }
    Sheet* s = newSheet(pool, (name && *name) ? name : pictures[0].name, 1, count, id);
    if (!s) return 0;
    Allocator* a = allocatorOrDefault(pool->allocator);
    for (uint32_t i = 0; i < count; ++i) {
        const PictureInput& p = pictures[i];
        SheetPage* page = static_cast<SheetPage*>(a->alloc(a->user, sizeof(SheetPage), alignof(SheetPage)));
        KV_CHECK_MSG(page, "grown");
        std::memset(static_cast<void*>(page), 0, sizeof *page);
        setRowText(page->name, p.name);
        page->file.init(a);
        page->readable.init(a);
        page->preparedPng.init(a);
        page->staves.init(a);
        page->file.pushMany(static_cast<const unsigned char*>(p.file), uint32_t(p.fileLength));
        // A copy the platform can decode matters only when the file itself is no PNG or JPEG.
        bool plain = imageKind(p.file, p.fileLength) != kImageUnknown;
        if (!plain && p.readable && p.readableLength)
            page->readable.pushMany(static_cast<const unsigned char*>(p.readable), uint32_t(p.readableLength));
        if (page->readable.count)
            pictureSize(page->readable.data, page->readable.count, &page->width, &page->height);
        else
            pictureSize(page->file.data, page->file.count, &page->width, &page->height);
        s->pages.push(page);
    }
    addToPool(pool, s);
    return s->id;
}

bool markBarEdited(ReadSheets* pool, int32_t bar, int64_t tickStart, int64_t tickEnd) {
    bool changed = false;
    for (Sheet* s : pool->items) {
        for (SheetBar& b : s->bars) {
            if (b.bar != bar || (b.state == 0 && b.confidence >= 1.0f)) continue;
            b.state = 0;
            b.confidence = 1.0f;
            changed = true;
        }
        // Symbols are sorted by tick: start at the first one inside the range.
        uint32_t lo = 0, hi = s->symbols.count;
        while (lo < hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            if (s->symbols.data[mid].tick < tickStart)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (uint32_t i = lo; i < s->symbols.count && s->symbols.data[i].tick < tickEnd; ++i) {
            SheetSymbol& sym = s->symbols.data[i];
            if (sym.confidence >= 1.0f) continue;
            sym.confidence = 1.0f;
            changed = true;
        }
    }
    if (changed) ++pool->revision;
    return changed;
}

bool applySheetChange(ReadSheets* pool, const SheetChange& change, bool forward) {
    Sheet* s = sheetById(pool, change.sheet);
    if (!s) return false;
    const float value = forward ? change.valueAfter : change.valueBefore;
    if (change.kind == kSheetChangeBar) {
        for (SheetBar& b : s->bars) {
            if (b.bar != change.key || b.page != change.page || b.x0 != change.x0 || b.y0 != change.y0) continue;
            b.state = forward ? change.stateAfter : change.stateBefore;
            b.confidence = value;
            ++pool->revision;
            return true;
        }
    } else if (change.kind == kSheetChangeSymbol) {
        for (SheetSymbol& sym : s->symbols) {
            if (sym.track != change.key || sym.tick != change.tick || sym.noteKey != change.noteKey ||
                sym.page != change.page)
                continue;
            sym.confidence = value;
            ++pool->revision;
            return true;
        }
    }
    return false;
}

}  // namespace kv
