#include "platform/linux/text/Utf16.h"

#include <cstring>

namespace kv {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

void putUnits(std::u16string* out, uint32_t cp) {
    if (cp < 0x10000) {
        out->push_back(char16_t(cp));
    } else {
        cp -= 0x10000;
        out->push_back(char16_t(0xD800 + (cp >> 10)));
        out->push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    }
}

void putBytes(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        out->push_back(char(0xC0 | (cp >> 6)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(char(0xE0 | (cp >> 12)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (cp >> 18)));
        out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

uint32_t nextCodePoint(const uint8_t* s, uint32_t length, uint32_t* at) {
    const uint32_t i = *at;
    const uint8_t b = s[i];
    if (b < 0x80) {
        *at = i + 1;
        return b;
    }
    uint32_t need = 0, cp = 0, lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2, cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3, cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        *at = i + 1;
        return kReplacement;
    }
    uint32_t j = i + 1;
    for (uint32_t k = 0; k < need; ++k, ++j) {
        // Only the second byte has the narrowed range; later ones are plain continuations.
        const uint8_t c = j < length ? s[j] : 0;
        const bool ok = j < length && (k == 0 ? (c >= lo && c <= hi) : isContinuation(c));
        if (!ok) {
            *at = j;
            return kReplacement;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    *at = j;
    return cp;
}

std::u16string widen(const char* text) {
    if (!text || !*text) return {};
    return widenBytes(text, uint32_t(std::strlen(text)));
}

std::u16string widenBytes(const char* bytes, uint32_t length) {
    std::u16string out;
    if (!length) return out;
    out.reserve(length);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(bytes);
    for (uint32_t at = 0; at < length;) putUnits(&out, nextCodePoint(s, length, &at));
    return out;
}

std::string narrow(const char16_t* units, uint32_t length) {
    std::string out;
    if (!length) return out;
    out.reserve(length);
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            putBytes(&out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            putBytes(&out, kReplacement);
        } else {
            putBytes(&out, u);
        }
    }
    return out;
}

}  // namespace kv
