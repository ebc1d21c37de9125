#include <cmath>
#include <cstring>

#include "core/io/import/ImportModel.h"

namespace kv {

namespace {

bool isSyllableBreak(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '+' || c == '-'; }

// Bytes of text[0..n) that end on a whole UTF-8 character.
uint32_t wholeCharacters(const char* text, uint32_t n) {
    uint32_t cut = n;
    while (cut > 0 && (uint8_t(text[cut - 1]) & 0xC0) == 0x80) --cut;
    if (cut == 0) return 0;
    const uint8_t lead = uint8_t(text[cut - 1]);
    uint32_t need = 1;
    if (lead >= 0xF0)
        need = 4;
    else if (lead >= 0xE0)
        need = 3;
    else if (lead >= 0xC0)
        need = 2;
    return (n - (cut - 1) >= need) ? n : cut - 1;
}

}  // namespace

void latin1ToUtf8(char* text, uint32_t size) {
    if (size == 0) return;
    // Converted from a copy: the text grows as it is rewritten in place.
    char source[4096];
    const uint32_t limit = size < sizeof source ? size : uint32_t(sizeof source);
    uint32_t length = 0;
    while (length < limit - 1 && text[length]) ++length;
    std::memcpy(source, text, length);
    // A character is kept when it fits before the terminator; the whole
    // field is used (lyrics lines are far longer than 255 bytes).
    uint32_t out = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t c = uint8_t(source[i]);
        if (limit - out < (c < 0x80 ? 2u : 3u)) break;
        if (c < 0x80) {
            text[out++] = char(c);
        } else {
            text[out++] = char(0xC0 | (c >> 6));
            text[out++] = char(c & 0xBF);
        }
    }
    text[out] = 0;
}

bool nextLyricSyllable(const char* text, uint32_t* position, char* out, uint32_t size, uint8_t* hyphen) {
    uint32_t p = *position;
    while (text[p] && isSyllableBreak(text[p])) ++p;
    if (size) out[0] = 0;
    *hyphen = 0;
    if (!text[p]) {
        *position = p;
        return false;
    }
    const uint32_t begin = p;
    while (text[p] && !isSyllableBreak(text[p])) ++p;
    uint32_t n = p - begin;
    if (size) {
        if (n > size - 1) n = wholeCharacters(text + begin, size - 1);
        std::memcpy(out, text + begin, n);
        out[n] = 0;
    }
    if (text[p] == '-') {
        *hyphen = 1;
        ++p;
    }
    *position = p;
    return true;
}

ModCurve whammyFromPoints(ModCurve* out, const GpWhammy& curve) {
    std::memset(out, 0, sizeof *out);
    const uint32_t m = curve.count < 8 ? curve.count : 8;
    bool any = false;
    for (uint32_t i = 0; i < m; ++i) any |= curve.points[i].value != 0;
    if (!any) return *out;
    out->target = ModTarget::kPitch;
    out->number = 0;
    out->flags = ModFlag::kWhammy;
    if (m == 1) {
        out->pointCount = 1;
        out->points[0] = ModPoint{curve.points[0].position, curve.points[0].value};
        return *out;
    }
    const uint32_t d = m < 6 ? m : 6;
    out->pointCount = uint8_t(d);
    for (uint32_t g = 0; g < d; ++g) {
        const uint32_t src = uint32_t(std::round(double(m - 1) * double(g) / double(d - 1)));
        out->points[g] = ModPoint{curve.points[src].position, curve.points[src].value};
    }
    return *out;
}

}  // namespace kv
