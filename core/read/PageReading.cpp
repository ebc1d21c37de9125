#include "core/read/ReadSheets.h"

#include <cstring>

namespace kv {

void pageReadingInit(PageReading* reading, Allocator* allocator) {
    reading->allocator = allocatorOrDefault(allocator);
    reading->page = 0;
    reading->symbols.init(reading->allocator);
    reading->symbolTexts.init(reading->allocator);
    reading->detections.init(reading->allocator);
    reading->pageText.init(reading->allocator);
}

void pageReadingFree(PageReading* reading) {
    reading->symbols.free();
    reading->symbolTexts.free();
    reading->detections.free();
    reading->pageText.free();
}

const char* PageReading::symbolText(const PageReading& reading, const ReadingSymbol& symbol) {
    if (symbol.textOffset < 0 || uint32_t(symbol.textOffset) >= reading.symbolTexts.count) return "";
    const char* text = reading.symbolTexts.data + symbol.textOffset;
    // A text must end inside the buffer.
    if (!std::memchr(text, 0, reading.symbolTexts.count - uint32_t(symbol.textOffset))) return "";
    return text;
}

PageReading* PageReading::find(const Sheet* sheet, uint32_t page) {
    for (PageReading* r : sheet->readings)
        if (r->page == page) return r;
    return nullptr;
}

PageReading* PageReading::forPage(Sheet* sheet, uint32_t page, Allocator* allocator) {
    if (PageReading* found = find(sheet, page)) return found;
    Allocator* a = allocatorOrDefault(allocator);
    PageReading* r = static_cast<PageReading*>(a->alloc(a->user, sizeof(PageReading), alignof(PageReading)));
    KV_CHECK_MSG(r, "grown");
    pageReadingInit(r, a);
    r->page = page;
    uint32_t at = 0;
    while (at < sheet->readings.count && sheet->readings.data[at]->page <= page) ++at;
    sheet->readings.insert(at, r);
    return r;
}

void removeReading(Sheet* sheet, PageReading* reading) {
    for (uint32_t i = 0; i < sheet->readings.count; ++i) {
        if (sheet->readings.data[i] != reading) continue;
        sheet->readings.remove(i);
        Allocator* a = reading->allocator;
        pageReadingFree(reading);
        a->free(a->user, reading, sizeof *reading);
        return;
    }
}

}  // namespace kv
