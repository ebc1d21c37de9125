#include "core/io/gp/Gp5Bytes.h"

#include <cstring>

#include "core/l10n/LineBreak.h"

namespace kv {

namespace {

constexpr uint32_t kFlatSign = 0x266D;
constexpr uint32_t kSharpSign = 0x266F;
constexpr uint8_t kUnwritable = 0x3F;

// Patches the little-endian int at `at` (space appended before).
void setInt(Array<uint8_t>* out, uint32_t at, int32_t value) {
    const uint32_t v = uint32_t(value);
    for (uint32_t i = 0; i < 4; ++i) (*out)[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

void gpPutByte(Array<uint8_t>* out, uint32_t value) { out->push(uint8_t(value)); }

void gpPutShort(Array<uint8_t>* out, int32_t value) {
    uint8_t* p = out->pushZeroed(2);
    p[0] = uint8_t(value);
    p[1] = uint8_t(uint32_t(value) >> 8);
}

void gpPutInt(Array<uint8_t>* out, int32_t value) {
    uint8_t* p = out->pushZeroed(4);
    const uint32_t v = uint32_t(value);
    for (uint32_t i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void gpPutRepeated(Array<uint8_t>* out, uint8_t value, uint32_t n) {
    uint8_t* p = out->pushZeroed(n);
    if (value && n) std::memset(p, value, n);
}

uint8_t gpLatin1Char(const char* text, uint32_t at, uint32_t end, uint32_t* length) {
    const uint32_t cp = utf8Decode(text, at, end, length);
    if (cp == kFlatSign) return 'b';
    if (cp == kSharpSign) return '#';
    return cp < 256 ? uint8_t(cp) : kUnwritable;
}

uint32_t gpPutLatin1(Array<uint8_t>* out, const char* text, uint32_t maxChars) {
    if (!text) return 0;
    const uint32_t end = uint32_t(std::strlen(text));
    uint32_t n = 0;
    for (uint32_t at = 0; at < end && n < maxChars; ++n) {
        uint32_t length = 1;
        out->push(gpLatin1Char(text, at, end, &length));
        at += length;
    }
    return n;
}

void writeGpFixedField(Array<uint8_t>* out, const char* text, uint32_t width) {
    const uint32_t at = out->count;
    gpPutByte(out, 0);
    const uint32_t n = gpPutLatin1(out, text, width);
    (*out)[at] = uint8_t(n);
    gpPutRepeated(out, 0, width - n);
}

void writeGpPrefixedText(Array<uint8_t>* out, const char* text) {
    const uint32_t at = out->count;
    gpPutInt(out, 0);
    gpPutByte(out, 0);
    const uint32_t n = gpPutLatin1(out, text, kGpPrefixedTextChars);
    setInt(out, at, int32_t(n + 1));
    (*out)[at + 4] = uint8_t(n);
}

void writeGpLengthText(Array<uint8_t>* out, const char* text) {
    const uint32_t at = out->count;
    gpPutInt(out, 0);
    setInt(out, at, int32_t(gpPutLatin1(out, text, kGpLyricsChars)));
}

}  // namespace kv
