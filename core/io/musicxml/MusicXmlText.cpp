#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/io/musicxml/MusicXmlReader.h"

namespace kv {

namespace {

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* skipWhite(const char* text) {
    while (isWhite(*text)) ++text;
    return text;
}

// Only plain decimal numbers count: no hex, infinities or NaN.
bool startsNumber(const char* p) {
    if (*p == '+' || *p == '-') ++p;
    if (*p == '.') ++p;
    return *p >= '0' && *p <= '9';
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

}  // namespace

void cleanCopy(char* out, uint32_t capacity, const char* text) {
    std::memset(out, 0, capacity);
    if (!text || capacity == 0) return;
    const char* begin = skipWhite(text);
    uint64_t length = std::strlen(begin);
    while (length > 0 && isWhite(begin[length - 1])) --length;
    if (length > capacity - 1) {
        length = capacity - 1;
        // Step back over continuation bytes to the lead byte of the cut character.
        if ((uint8_t(begin[length]) & 0xC0) == 0x80) {
            while (length > 0 && (uint8_t(begin[length]) & 0xC0) == 0x80) --length;
        }
    }
    for (uint64_t i = 0; i < length; ++i) out[i] = isWhite(begin[i]) ? ' ' : begin[i];
}

bool readInt(const char* text, int64_t* out) {
    if (!text) return false;
    const char* p = skipWhite(text);
    if (!(*p >= '0' && *p <= '9') && !((*p == '+' || *p == '-') && p[1] >= '0' && p[1] <= '9')) return false;
    *out = std::strtoll(p, nullptr, 10);
    return true;
}

bool readDecimal(const char* text, double* out) {
    if (!text) return false;
    const char* p = skipWhite(text);
    if (!startsNumber(p)) return false;
    double v = std::strtod(p, nullptr);
    if (!std::isfinite(v)) return false;
    *out = v;
    return true;
}

int64_t intOr(const char* text, int64_t fallback) {
    int64_t v;
    return readInt(text, &v) ? v : fallback;
}

double decimalOr(const char* text, double fallback) {
    double v;
    return readDecimal(text, &v) ? v : fallback;
}

int64_t roundHalfAway(double v) {
    if (!(v == v)) return 0;
    if (v > 9e18) return INT64_MAX;
    if (v < -9e18) return INT64_MIN;
    return int64_t(std::round(v));
}

bool textEquals(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

bool containsNoCase(const char* text, const char* word) {
    if (!text || !word || !*word) return false;
    for (const char* t = text; *t; ++t) {
        const char* a = t;
        const char* w = word;
        while (*a && *w && upper(*a) == upper(*w)) ++a, ++w;
        if (!*w) return true;
    }
    return false;
}

uint8_t markNameIndex(MarkNames* names, const char* text) {
    char clean[16];
    cleanCopy(clean, sizeof clean, text);
    for (uint8_t i = 0; i < 2; ++i) {
        if (names->names[i][0] == 0) {
            std::memcpy(names->names[i], clean, sizeof clean);
            return uint8_t(i + 1);
        }
        if (std::strncmp(names->names[i], text ? text : "", 15) == 0 || std::strncmp(names->names[i], clean, 15) == 0)
            return uint8_t(i + 1);
    }
    return 1;
}

BarMarks* barMarksAt(MusicXmlReader* reader, uint32_t bar) {
    if (bar >= reader->barMarks.count) reader->barMarks.pushZeroed(bar + 1 - reader->barMarks.count);
    return &reader->barMarks.data[bar];
}

bool isFileNameTitle(const char* text) {
    if (!text) return false;
    const uint64_t n = std::strlen(text);
    auto ends = [&](const char* tail) {
        const uint64_t k = std::strlen(tail);
        return n >= k && std::memcmp(text + n - k, tail, k) == 0;
    };
    if (n >= 5 && (ends(".mxl") || ends(".xml") || ends(".krn") || ends(".abc") || ends(".mid"))) return true;
    if (n > 5 && (ends(".mscx") || ends(".mscz"))) return true;
    return n > 9 && ends(".musicxml");
}

}  // namespace kv
