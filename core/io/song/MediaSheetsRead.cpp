#include <algorithm>
#include <cstring>

#include "core/base/Narrow.h"
#include "core/io/song/MediaEntryNames.h"
#include "core/io/song/MediaSections.h"
#include "core/io/song/PageReadingEntries.h"
#include "core/io/song/SongJsonReader.h"
#include "core/io/zip/ZipReader.h"
#include "core/model/Document.h"

// Read Music sheets from song.json and their entries. Every entry name comes
// from the file, so each is checked before it is looked up.

namespace kv {

namespace {

constexpr uint64_t kMaxSheetBytes = 0x7FFFFFFFu;
constexpr uint64_t kMaxReadingText = 64ull << 20;
constexpr uint32_t kMaxPages = 65535;
constexpr uint32_t kStaffNumbers = 41;  // before the line positions
constexpr uint32_t kStaffMinimum = 39;

// An entry named by a member of the element, or null.
uint8_t* namedEntry(Archive* archive, JsonNode* e, const char* key, uint64_t maxSize, uint64_t* length) {
    *length = 0;
    const char* name = e->stringOr(key, nullptr);
    if (!isSheetEntryName(name)) return nullptr;
    return extractEntry(archive, name, maxSize, length);
}

// The numbers of an array, in order, at most max.
uint32_t numbersOf(const JsonNode* array, double* out, uint32_t max) {
    uint32_t n = 0;
    for (const JsonNode* v = array->firstChild; v && n < max; v = v->next)
        if (v->type == kJsonNumber) out[n++] = v->number;
    return n;
}

bool staffFrom(const JsonNode* array, PreparedStaff* s) {
    double n[kStaffNumbers + 8];
    uint32_t count = numbersOf(array, n, kStaffNumbers + 8);
    if (count < kStaffMinimum) return false;
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->kind = uint8_t(clampedInteger(n[0], 0, 255));
    int64_t lines = clampedInteger(n[1], 0, 255);
    s->system = int16_t(clampedInteger(n[2], INT16_MIN, INT16_MAX));
    float geometry[36];
    for (uint32_t i = 0; i < 36; ++i) geometry[i] = narrowFloat(n[3 + i]);
    s->x0 = geometry[0];
    s->firstLine = geometry[1];
    s->x1 = geometry[2];
    s->lastLine = geometry[3];
    std::memcpy(s->topPoints, geometry + 4, sizeof s->topPoints);
    std::memcpy(s->bottomPoints, geometry + 20, sizeof s->bottomPoints);
    uint32_t kept = lines < 8 ? uint32_t(lines) : 8;  // a staff has room for eight lines
    s->lineCount = uint8_t(kept);
    if (count >= kStaffNumbers + kept) {
        s->spacing = narrowFloat(n[39]);
        s->thickness = narrowFloat(n[40]);
        for (uint32_t i = 0; i < kept; ++i) s->lines[i] = narrowFloat(n[41 + i]);
    } else if (kept >= 2) {
        // Lines not stored: spread evenly between the first and the last.
        float step = (s->lastLine - s->firstLine) / float(kept - 1);
        for (uint32_t i = 0; i < kept; ++i) s->lines[i] = s->firstLine + step * float(i);
        s->spacing = step;
    } else if (kept == 1) {
        s->lines[0] = s->firstLine;
    }
    return true;
}

void readCleaned(Archive* archive, JsonNode* cleaned, SheetPage* page) {
    if (!cleaned || cleaned->type != kJsonObject || cleaned->integerOr("version", 0) != kPreparedVersion) return;
    uint64_t length = 0;
    uint8_t* png = namedEntry(archive, cleaned, "file", kMaxSheetBytes, &length);
    if (png && imageKind(png, length) == kImagePng) {
        page->preparedPng.clear();
        page->preparedPng.pushMany(png, uint32_t(length));
        page->prepared = kPreparedVersion;
        int64_t width = cleaned->integerOr("width", 0), height = cleaned->integerOr("height", 0);
        page->preparedWidth = width >= 0 && width <= int64_t(UINT32_MAX) ? uint32_t(width) : 0;
        page->preparedHeight = height >= 0 && height <= int64_t(UINT32_MAX) ? uint32_t(height) : 0;
        page->staffSpacing = narrowFloat(cleaned->numberOr("spacing", 0.0));
        page->staves.clear();
        JsonNode* staves = cleaned->member("staves");
        if (staves && staves->type == kJsonArray)
            for (JsonNode* a = staves->firstChild; a; a = a->next) {
                PreparedStaff s;
                if (a->type == kJsonArray && staffFrom(a, &s)) page->staves.push(s);
            }
    }
    releaseEntry(archive, png);
}

// The pages of a picture sheet, all at once: a page without its picture
// drops the sheet. Answers the sheet, or null (counted).
Sheet* readPictureSheet(Archive* archive, JsonNode* e, uint32_t id, SongJsonReader* reader) {
    JsonNode* images = e->member("images");
    uint32_t count = 0;
    if (images && images->type == kJsonArray)
        for (JsonNode* i = images->firstChild; i && count <= kMaxPages; i = i->next) ++count;
    if (!images || images->type != kJsonArray || count == 0 || count > kMaxPages) {
        reader->drop();
        return nullptr;
    }
    Document* doc = reader->doc;
    Array<PictureInput> pictures;
    pictures.init(doc->allocator);
    bool complete = true;
    for (JsonNode* i = images->firstChild; i; i = i->next) {
        PictureInput p{};
        if (i->type == kJsonObject) {
            p.name = i->stringOr("name", "");
            uint8_t* file = namedEntry(archive, i, "file", kMaxSheetBytes, &p.fileLength);
            uint8_t* readable = namedEntry(archive, i, "readable", kMaxSheetBytes, &p.readableLength);
            p.file = file;
            p.readable = readable;
        }
        pictures.push(p);
        if (!p.file) {
            complete = false;
            break;
        }
    }
    uint32_t answer = 0;
    if (complete) answer = addPictureSheet(&doc->sheets, e->stringOr("name", ""), pictures.data, pictures.count, id);
    for (const PictureInput& p : pictures) {
        releaseEntry(archive, static_cast<uint8_t*>(const_cast<void*>(p.file)));
        releaseEntry(archive, static_cast<uint8_t*>(const_cast<void*>(p.readable)));
    }
    pictures.free();
    if (answer != id) {
        reader->drop();
        return nullptr;
    }
    Sheet* sheet = sheetById(&doc->sheets, id);
    JsonNode* i = images->firstChild;
    for (uint32_t n = 0; n < sheet->pages.count && i; ++n, i = i->next) {
        if (i->type != kJsonObject) continue;
        SheetPage* page = sheet->pages.data[n];
        page->unreadable = i->booleanOr("unreadable", false) ? 1 : 0;
        readCleaned(archive, i->member("cleaned"), page);
    }
    return sheet;
}

void readReviewItems(JsonNode* e, Sheet* sheet) {
    double n[9];
    if (JsonNode* bars = e->member("bars"); bars && bars->type == kJsonArray) {
        for (JsonNode* a = bars->firstChild; a; a = a->next) {
            if (a->type != kJsonArray) continue;
            uint32_t count = numbersOf(a, n, 9);
            if (count < 8) continue;
            SheetBar b{};
            b.bar = int32_t(clampedInteger(n[0], INT32_MIN, INT32_MAX));
            b.page = int16_t(clampedInteger(n[1], INT16_MIN, INT16_MAX));
            b.state = uint8_t(clampedInteger(n[2], 0, 255));
            b.x0 = narrowFloat(n[3]);
            b.y0 = narrowFloat(n[4]);
            b.x1 = narrowFloat(n[5]);
            b.y1 = narrowFloat(n[6]);
            b.confidence = narrowFloat(n[7]);
            b.flag = count == 9 && n[8] != 0.0 ? 1 : 0;
            sheet->bars.push(b);
        }
    }
    if (JsonNode* notes = e->member("notes"); notes && notes->type == kJsonArray) {
        for (JsonNode* a = notes->firstChild; a; a = a->next) {
            if (a->type != kJsonArray || numbersOf(a, n, 9) < 9) continue;
            SheetSymbol s{};
            s.track = int32_t(clampedInteger(n[0], INT32_MIN, INT32_MAX));
            s.tick = saturateI64(n[1]);
            s.noteKey = uint8_t(clampedInteger(n[2], 0, 255));
            s.page = int16_t(clampedInteger(n[3], INT16_MIN, INT16_MAX));
            s.x0 = narrowFloat(n[4]);
            s.y0 = narrowFloat(n[5]);
            s.x1 = narrowFloat(n[6]);
            s.y1 = narrowFloat(n[7]);
            s.confidence = narrowFloat(n[8]);
            sheet->symbols.push(s);
        }
        // Read notes are looked up by tick.
        std::stable_sort(sheet->symbols.begin(), sheet->symbols.end(),
                         [](const SheetSymbol& a, const SheetSymbol& b) { return a.tick < b.tick; });
    }
}

void appendEntry(Archive* archive, JsonNode* e, const char* key, Array<char>* to) {
    uint64_t length = 0;
    uint8_t* bytes = namedEntry(archive, e, key, kMaxReadingText, &length);
    if (bytes) to->pushMany(reinterpret_cast<const char*>(bytes), uint32_t(length));
    releaseEntry(archive, bytes);
}

void readReadings(Archive* archive, JsonNode* e, Sheet* sheet, SongJsonReader* reader) {
    JsonNode* readings = e->member("readings");
    if (!readings || readings->type != kJsonArray) return;
    for (JsonNode* r = readings->firstChild; r; r = r->next) {
        if (r->type != kJsonObject) continue;
        int64_t page = r->integerOr("page", -1);
        if (page < 0 || page > 65535) continue;
        uint64_t length = 0;
        uint8_t* text = namedEntry(archive, r, "reading", kMaxReadingText, &length);
        if (!text) continue;
        bool made = !PageReading::find(sheet, uint32_t(page));
        PageReading* reading = PageReading::forPage(sheet, uint32_t(page), reader->doc->sheets.allocator);
        bool read = readingFromJson(reinterpret_cast<const char*>(text), length, reading);
        releaseEntry(archive, text);
        if (!read) {
            reader->drop();
            if (made) removeReading(sheet, reading);
            continue;
        }
        reading->page = uint32_t(page);
        for (ReadingSymbol& s : reading->symbols) s.page = uint16_t(page);
        appendEntry(archive, r, "detections", &reading->detections);
        appendEntry(archive, r, "text", &reading->pageText);
    }
}

}  // namespace

void readSheetsSection(Archive* archive, JsonNode* sheets, SongJsonReader* reader) {
    Document* doc = reader->doc;
    for (JsonNode* e = sheets->firstChild; e; e = e->next) {
        if (e->type != kJsonObject) {
            reader->drop();
            continue;
        }
        int64_t rawId = e->integerOr("id", 0);
        int64_t kind = e->integerOr("kind", 0);
        uint32_t id = isRowId(rawId) ? uint32_t(rawId) : 0;
        Sheet* sheet = nullptr;
        if (kind != 1) {
            uint64_t length = 0;
            uint8_t* pdf = nullptr;
            if (id && kind >= 0 && kind <= 255) {
                char entry[kMediaNameBytes];
                pdfEntryName(entry, id);
                pdf = extractEntry(archive, entry, kMaxSheetBytes, &length);
            }
            int64_t pages = e->integerOr("pages", 0);
            if (pdf && addPdfSheet(&doc->sheets, e->stringOr("name", ""), pdf, length,
                                   pages >= 0 && pages <= int64_t(UINT32_MAX) ? uint32_t(pages) : 0, uint8_t(kind),
                                   id) == id)
                sheet = sheetById(&doc->sheets, id);
            releaseEntry(archive, pdf);
            if (!sheet) reader->drop();
        } else if (id) {
            sheet = readPictureSheet(archive, e, id, reader);
        } else {
            reader->drop();
        }
        if (!sheet) continue;
        readReviewItems(e, sheet);
        readReadings(archive, e, sheet, reader);
        reader->raiseMaxId(id);
    }
}

}  // namespace kv
