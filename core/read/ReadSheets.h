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

// One staff found on a prepared page, in prepared-picture pixels.
struct PreparedStaff {
    uint8_t kind;  // 0 notation, 1 tab, 2 percussion
    uint8_t lineCount;  // 1..8
    int16_t system;     // the staff's system on the page
    float x0, firstLine, x1, lastLine;
    float topPoints[16];     // (x, y) of the top line in the photo as taken
    float bottomPoints[16];  // the same along the bottom line
    float lines[8];
    float spacing;
    float thickness;
};

// The prepared form of a page picture that readings work on.
constexpr uint32_t kPreparedVersion = 11;

// One picture of a picture sheet.
struct SheetPage {
    char name[64];
    uint32_t width, height;  // as displayed; 0 when unknown
    Array<unsigned char> file;
    Array<unsigned char> readable;  // a decodable copy, only when the file is neither PNG nor JPEG
    uint32_t prepared;  // kPreparedVersion when preparedPng holds the prepared picture
    uint32_t preparedWidth, preparedHeight;
    float staffSpacing;
    uint8_t unreadable;
    Array<unsigned char> preparedPng;
    Array<PreparedStaff> staves;
};

struct Sheet;

// One symbol a reading found on a page; a to g are the reader's own values.
struct ReadingSymbol {
    uint16_t symbolClass;  // the detector's class, 0..132
    uint8_t a;             // 0..6
    uint8_t b, c, d;
    uint16_t page;
    float x, y, w, h;
    float score;  // the detector's confidence
    uint32_t e;
    uint64_t f;
    uint32_t g;
    int32_t textOffset;  // into the reading's symbol texts, -1 for none
};

constexpr uint32_t kReadingClassCount = 133;

// What Read Music read on one page of a sheet.
struct PageReading {
    Allocator* allocator;
    uint32_t page;  // counted from 0
    Array<ReadingSymbol> symbols;
    Array<char> symbolTexts;  // each followed by a NUL
    Array<char> detections;   // the page's detections text
    Array<char> pageText;     // the page's text reading

    // The symbol's text, "" when its offset lies outside the texts.
    static const char* symbolText(const PageReading& reading, const ReadingSymbol& symbol);
    // The sheet's reading of that page, made (empty, kept in page order) when
    // there is none; its blocks come from the allocator (null: the default).
    static PageReading* forPage(Sheet* sheet, uint32_t page, Allocator* allocator);
    // The sheet's reading of that page, or null.
    static PageReading* find(const Sheet* sheet, uint32_t page);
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
    Array<SheetPage*> pages;     // pictures only
    Array<PageReading*> readings;  // by page
};

// One picture handed to addPictureSheet.
struct PictureInput {
    const char* name;  // null: an empty page name
    const void* file;
    uint64_t fileLength;
    const void* readable;  // null when none
    uint64_t readableLength;
};

// Picture kinds by their first bytes.
constexpr uint8_t kImageUnknown = 0;
constexpr uint8_t kImagePng = 1;
constexpr uint8_t kImageJpeg = 2;

// 1 for the PNG signature, 2 for JPEG start bytes; 0 otherwise and for fewer than 8 bytes.
uint8_t imageKind(const void* bytes, uint64_t length);
// The pixel size from a PNG or JPEG header; false (outputs untouched) for
// other data, a header that cannot be read or a size of 0.
bool pictureSize(const void* bytes, uint64_t length, uint32_t* width, uint32_t* height);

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
// Adds a picture sheet of count pictures (1..65535; bytes copied) and answers
// its id, or 0: a missing or empty picture, one over 2^31 - 1 bytes, one
// that cannot be sized as PNG or JPEG (its readable copy when given), or an
// id already used. An empty name takes the first picture's.
uint32_t addPictureSheet(ReadSheets* pool, const char* name, const PictureInput* pictures, uint32_t count,
                         uint32_t id);
void pageReadingInit(PageReading* reading, Allocator* allocator);
void pageReadingFree(PageReading* reading);
// Takes a reading out of its sheet and frees it.
void removeReading(Sheet* sheet, PageReading* reading);

// An edit changed the notes of a bar: its bar items and the read notes in
// [tickStart, tickEnd) count as checked. Not recorded for undo; true when
// anything changed.
bool markBarEdited(ReadSheets* pool, int32_t bar, int64_t tickStart, int64_t tickEnd);

// Applies a recorded change with its after (forward) or before values; false,
// changing nothing, when its sheet or item is not there.
bool applySheetChange(ReadSheets* pool, const SheetChange& change, bool forward);

// The lookup every record pool of the Document answers to.
namespace MediaSources {
inline Sheet* byId(ReadSheets* pool, uint32_t id) { return sheetById(pool, id); }
inline const Sheet* byId(const ReadSheets* pool, uint32_t id) { return sheetById(pool, id); }
}  // namespace MediaSources

}  // namespace kv
