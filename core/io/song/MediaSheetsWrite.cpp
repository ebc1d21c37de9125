#include <cstring>

#include "core/io/json/JsonKeyed.h"
#include "core/io/song/MediaEntryNames.h"
#include "core/io/song/MediaSections.h"
#include "core/io/song/PageReadingEntries.h"
#include "core/model/Document.h"

// Read Music sheets in song.json: each sheet's fields, its pages with their
// entry names and prepared pictures, its review items and its readings.

namespace kv {

namespace {

bool hasPrepared(const SheetPage& page) { return page.prepared == kPreparedVersion && page.preparedPng.count; }

void writeStaff(JsonWriter* w, const PreparedStaff& s) {
    w->beginArray(true);
    w->integer(s.kind);
    w->integer(s.lineCount);
    w->integer(s.system);
    w->number(s.x0);
    w->number(s.firstLine);
    w->number(s.x1);
    w->number(s.lastLine);
    for (float v : s.topPoints) w->number(v);
    for (float v : s.bottomPoints) w->number(v);
    w->number(s.spacing);
    w->number(s.thickness);
    uint32_t lines = s.lineCount < 8 ? s.lineCount : 8;
    for (uint32_t i = 0; i < lines; ++i) w->number(s.lines[i]);
    w->endArray();
}

void writeImages(const Sheet& sheet, JsonWriter* w) {
    char name[kMediaNameBytes];
    char extension[9];
    w->key("images");
    w->beginArray();
    for (uint32_t i = 0; i < sheet.pages.count; ++i) {
        const SheetPage& page = *sheet.pages.data[i];
        w->beginObject();
        keyString(w, "name", page.name);
        pageExtension(page, extension);
        pagePictureName(name, sheet.id, i + 1, extension);
        keyString(w, "file", name);
        if (page.readable.count) {
            readableName(name, sheet.id, i + 1, imageKind(page.readable.data, page.readable.count) == kImagePng);
            keyString(w, "readable", name);
        }
        if (hasPrepared(page)) {
            w->key("cleaned");
            w->beginObject();
            cleanedName(name, sheet.id, i + 1);
            keyString(w, "file", name);
            keyInteger(w, "version", kPreparedVersion);
            keyInteger(w, "width", page.preparedWidth);
            keyInteger(w, "height", page.preparedHeight);
            keyNumber(w, "spacing", page.staffSpacing);
            w->key("staves");
            w->beginArray();
            for (const PreparedStaff& s : page.staves) writeStaff(w, s);
            w->endArray();
            w->endObject();
        } else if (page.unreadable) {
            keyBoolean(w, "unreadable", true);
        }
        w->endObject();
    }
    w->endArray();
}

void writeReviewItems(const Sheet& sheet, JsonWriter* w) {
    w->key("bars");
    w->beginArray();
    for (const SheetBar& b : sheet.bars) {
        w->beginArray(true);
        w->integer(b.bar);
        w->integer(b.page);
        w->integer(b.state);
        w->number(b.x0);
        w->number(b.y0);
        w->number(b.x1);
        w->number(b.y1);
        w->number(b.confidence);
        w->integer(b.flag ? 1 : 0);
        w->endArray();
    }
    w->endArray();
    w->key("notes");
    w->beginArray();
    for (const SheetSymbol& s : sheet.symbols) {
        w->beginArray(true);
        w->integer(s.track);
        w->integer(s.tick);
        w->integer(s.noteKey);
        w->integer(s.page);
        w->number(s.x0);
        w->number(s.y0);
        w->number(s.x1);
        w->number(s.y1);
        w->number(s.confidence);
        w->endArray();
    }
    w->endArray();
}

void writeReadings(const Sheet& sheet, JsonWriter* w) {
    if (!sheet.readings.count) return;
    char name[kMediaNameBytes];
    w->key("readings");
    w->beginArray();
    for (const PageReading* r : sheet.readings) {
        w->beginObject(true);
        keyInteger(w, "page", r->page);
        if (r->detections.count) {
            readingEntryName(name, sheet.id, r->page + 1, "detections");
            keyString(w, "detections", name);
        }
        if (r->pageText.count) {
            readingEntryName(name, sheet.id, r->page + 1, "text");
            keyString(w, "text", name);
        }
        readingEntryName(name, sheet.id, r->page + 1, "reading");
        keyString(w, "reading", name);
        w->endObject();
    }
    w->endArray();
}

}  // namespace

void writeSheetsSection(const Document& doc, JsonWriter* w) {
    if (!doc.sheets.items.count) return;
    w->key("sheets");
    w->beginArray();
    for (const Sheet* s : doc.sheets.items) {
        w->beginObject();
        keyInteger(w, "id", s->id);
        keyString(w, "name", s->name);
        keyInteger(w, "kind", s->kind);
        keyInteger(w, "pages", s->pageCount);
        if (s->kind == 1) writeImages(*s, w);
        writeReviewItems(*s, w);
        writeReadings(*s, w);
        w->endObject();
    }
    w->endArray();
}

void addSheetEntries(const Document& doc, MediaEntries* out) {
    char name[kMediaNameBytes];
    char extension[9];
    for (const Sheet* s : doc.sheets.items) {
        if (s->kind == 1) continue;
        pdfEntryName(name, s->id);
        addMediaEntry(out, name, s->bytes.data, s->bytes.count);
    }
    for (const Sheet* s : doc.sheets.items) {
        if (s->kind != 1) continue;
        for (uint32_t i = 0; i < s->pages.count; ++i) {
            const SheetPage& page = *s->pages.data[i];
            pageExtension(page, extension);
            pagePictureName(name, s->id, i + 1, extension);
            addMediaEntry(out, name, page.file.data, page.file.count);
            if (page.readable.count) {
                readableName(name, s->id, i + 1, imageKind(page.readable.data, page.readable.count) == kImagePng);
                addMediaEntry(out, name, page.readable.data, page.readable.count);
            }
            if (hasPrepared(page)) {
                cleanedName(name, s->id, i + 1);
                addMediaEntry(out, name, page.preparedPng.data, page.preparedPng.count);
            }
        }
    }
    Array<char> text;
    text.init(out->entries.allocator);
    for (const Sheet* s : doc.sheets.items) {
        for (const PageReading* r : s->readings) {
            if (r->detections.count) {
                readingEntryName(name, s->id, r->page + 1, "detections");
                addMediaEntry(out, name, r->detections.data, r->detections.count);
            }
            if (r->pageText.count) {
                readingEntryName(name, s->id, r->page + 1, "text");
                addMediaEntry(out, name, r->pageText.data, r->pageText.count);
            }
            readingToJson(*r, &text);
            char* kept = static_cast<char*>(out->store.alloc(text.count ? text.count : 1, 1));
            if (text.count) std::memcpy(kept, text.data, text.count);
            readingEntryName(name, s->id, r->page + 1, "reading");
            addMediaEntry(out, name, kept, text.count);
        }
    }
    text.free();
}

}  // namespace kv
