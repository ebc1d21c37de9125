#include "core/io/song/PageReadingEntries.h"

#include <cmath>
#include <cstring>

#include "core/base/Arena.h"
#include "core/base/Narrow.h"
#include "core/io/json/JsonKeyed.h"

namespace kv {

namespace {

constexpr const char* kLayerWords[] = {"checks", "staves", "symbols", "confidence", "text", "reading", "cleanup"};
constexpr uint32_t kLayerWordCount = 7;
constexpr uint32_t kSymbolNumbers = 13;

double roundTo(double value, double scale) { return std::floor(value * scale + 0.5) / scale; }

uint8_t byteOf(double v) { return uint8_t(clampedInteger(v, 0, 255)); }

// One element of "symbols": false when it is to be skipped.
bool readSymbol(const JsonNode* element, PageReading* reading) {
    double n[kSymbolNumbers];
    uint32_t count = 0;
    const JsonNode* text = nullptr;
    for (const JsonNode* v = element->firstChild; v; v = v->next) {
        if (v->type == kJsonNumber && count < kSymbolNumbers) n[count++] = v->number;
        if (v->type == kJsonString) text = v;
    }
    if (count < kSymbolNumbers) return false;
    if (!(n[0] >= 0.0 && n[0] < double(kReadingClassCount)) || !(n[6] >= 0.0 && n[6] < 7.0)) return false;

    ReadingSymbol s{};
    s.symbolClass = uint16_t(n[0]);
    s.x = narrowFloat(n[1]);
    s.y = narrowFloat(n[2]);
    s.w = narrowFloat(n[3]);
    s.h = narrowFloat(n[4]);
    s.score = narrowFloat(n[5]);
    s.a = uint8_t(n[6]);
    s.b = byteOf(n[7]);
    s.c = byteOf(n[8]);
    s.g = saturateU32(n[9]);
    s.e = saturateU32(n[10]);
    s.f = saturateU64(n[11]);
    s.d = byteOf(n[12]);
    s.page = uint16_t(reading->page);
    s.textOffset = -1;
    if (text) {
        uint32_t length = uint32_t(std::strlen(text->string));
        s.textOffset = int32_t(reading->symbolTexts.count);
        reading->symbolTexts.pushMany(text->string, length);
        reading->symbolTexts.push(0);
    }
    reading->symbols.push(s);
    return true;
}

}  // namespace

void readingToJson(const PageReading& reading, Array<char>* out) {
    JsonWriter w;
    w.init(out->allocator);
    w.beginObject();
    keyString(&w, "format", kReadingFormat);
    keyInteger(&w, "page", reading.page);
    w.key("symbols");
    w.beginArray();
    for (const ReadingSymbol& s : reading.symbols) {
        w.beginArray(true);
        w.integer(s.symbolClass);
        w.number(roundTo(s.x, 10.0));
        w.number(roundTo(s.y, 10.0));
        w.number(roundTo(s.w, 10.0));
        w.number(roundTo(s.h, 10.0));
        w.number(roundTo(s.score, 1000.0));
        w.integer(s.a);
        w.integer(s.b);
        w.integer(s.c);
        w.integer(s.g);
        w.integer(s.e);
        writeUnsigned(&w, s.f);
        w.integer(s.d);
        if (s.textOffset >= 0 && uint32_t(s.textOffset) < reading.symbolTexts.count)
            w.string(PageReading::symbolText(reading, s));
        w.endArray();
    }
    w.endArray();
    w.endObject();
    out->clear();
    out->pushMany(w.out.data, w.out.count);
    w.free();
}

bool readingFromJson(const char* text, uint64_t length, PageReading* reading) {
    Arena arena;
    arena.init(nullptr, 64 * 1024);
    JsonNode* root = text ? jsonParse(text, length, &arena) : nullptr;
    const char* format = root && root->type == kJsonObject ? root->stringOr("format", nullptr) : nullptr;
    if (!format || std::strcmp(format, kReadingFormat) != 0) {
        arena.freeAll();
        return false;
    }
    reading->symbols.clear();
    reading->symbolTexts.clear();
    int64_t page = root->integerOr("page", 0);
    reading->page = page >= 0 && page <= int64_t(UINT32_MAX) ? uint32_t(page) : 0;
    JsonNode* symbols = root->member("symbols");
    if (symbols && symbols->type == kJsonArray)
        for (const JsonNode* element = symbols->firstChild; element; element = element->next)
            if (element->type == kJsonArray && element->firstChild) readSymbol(element, reading);
    arena.freeAll();
    return true;
}

uint32_t readingLayersFromText(const char* text) {
    if (!text) return 0;
    uint32_t bits = 0;
    const char* p = text;
    while (*p) {
        while (*p == ' ' || *p == ',') ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != ',') ++p;
        size_t length = size_t(p - start);
        if (length == 0) continue;
        if (length == 3 && std::memcmp(start, "all", 3) == 0) bits |= kAllLayers;
        for (uint32_t i = 0; i < kLayerWordCount; ++i)
            if (std::strlen(kLayerWords[i]) == length && std::memcmp(kLayerWords[i], start, length) == 0)
                bits |= 1u << i;
    }
    return bits;
}

const char* readingLayerName(uint32_t bits) {
    for (uint32_t i = 0; i < kLayerWordCount; ++i)
        if (bits == 1u << i) return kLayerWords[i];
    return "";
}

}  // namespace kv
