#include "core/l10n/LineBreak.h"

namespace kv {

namespace {

bool isContinuation(const char* text, uint32_t at) {
    return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

bool isOpeningMark(uint32_t cp) {
    switch (cp) {
        case '(': case '[': case '{':
        case 0x2018: case 0x201C:
        case 0x3008: case 0x300A: case 0x300C: case 0x300E: case 0x3010:
        case 0x3014: case 0x3016: case 0x3018: case 0x301A: case 0x301D:
        case 0xFF08: case 0xFF3B: case 0xFF5B:
            return true;
        default:
            return false;
    }
}

// CJK characters, each of which may stand on a line by itself. Hangul is not
// among them: Korean breaks at spaces.
bool isWide(uint32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x2FDF) || (cp >= 0x3000 && cp <= 0x30FF) || (cp >= 0x31F0 && cp <= 0x31FF) ||
           (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

}  // namespace

uint32_t utf8Decode(const char* text, uint32_t position, uint32_t end, uint32_t* outLength) {
    uint32_t b = static_cast<unsigned char>(text[position]);
    uint32_t length = 1;
    uint32_t cp = b;
    uint32_t left = end > position ? end - position : 0;
    if (b >= 0x80 && left > 1) {
        if ((b & 0xE0) == 0xC0 && isContinuation(text, position + 1)) {
            cp = ((b & 0x1F) << 6) | (text[position + 1] & 0x3F);
            length = 2;
        } else if ((b & 0xF0) == 0xE0 && left >= 3 && isContinuation(text, position + 1) &&
                   isContinuation(text, position + 2)) {
            cp = ((b & 0x0F) << 12) | ((text[position + 1] & 0x3F) << 6) | (text[position + 2] & 0x3F);
            length = 3;
        } else if ((b & 0xF8) == 0xF0 && left >= 4 && isContinuation(text, position + 1) &&
                   isContinuation(text, position + 2) && isContinuation(text, position + 3)) {
            cp = ((b & 0x07) << 18) | ((text[position + 1] & 0x3F) << 12) | ((text[position + 2] & 0x3F) << 6) |
                 (text[position + 3] & 0x3F);
            length = 4;
        }
    }
    if (outLength) *outLength = length;
    return cp;
}

bool isNoBreakBefore(uint32_t cp) {
    switch (cp) {
        case '!': case '%': case ')': case ',': case '.': case ':': case ';': case '?': case ']': case '}':
        case 0x2019: case 0x201D: case 0x2025: case 0x2026:
        case 0x3001: case 0x3002: case 0x3005: case 0x3009: case 0x300B: case 0x300D: case 0x300F:
        case 0x3011: case 0x3015: case 0x3017: case 0x3019: case 0x301B: case 0x301C: case 0x301F:
        case 0x303B:
        case 0x3041: case 0x3043: case 0x3045: case 0x3047: case 0x3049: case 0x3063: case 0x3083:
        case 0x3085: case 0x3087: case 0x308E: case 0x3095: case 0x3096: case 0x309D: case 0x309E:
        case 0x30A1: case 0x30A3: case 0x30A5: case 0x30A7: case 0x30A9: case 0x30C3: case 0x30E3:
        case 0x30E5: case 0x30E7: case 0x30EE: case 0x30F5: case 0x30F6: case 0x30FB: case 0x30FC:
        case 0x30FD: case 0x30FE:
        case 0xFF01: case 0xFF05: case 0xFF09: case 0xFF0C: case 0xFF0E: case 0xFF1A: case 0xFF1B:
        case 0xFF1F: case 0xFF3D: case 0xFF5D: case 0xFF5E:
            return true;
        default:
            return false;
    }
}

uint32_t wordEnd(const char* text, uint32_t position, uint32_t end, char stop) {
    auto endsUnit = [&](uint32_t at) {
        if (at >= end) return true;
        char c = text[at];
        return c == 0 || c == ' ' || (stop && c == stop);
    };
    uint32_t length = 1;
    if (endsUnit(position)) return position;
    while (!endsUnit(position) && isOpeningMark(utf8Decode(text, position, end, &length))) position += length;
    if (endsUnit(position)) return position;

    uint32_t cp = utf8Decode(text, position, end, &length);
    if (isWide(cp)) {
        position += length;
        while (!endsUnit(position) && isNoBreakBefore(utf8Decode(text, position, end, &length))) position += length;
        return position;
    }
    while (!endsUnit(position)) {
        cp = utf8Decode(text, position, end, &length);
        if (isWide(cp) && !isNoBreakBefore(cp)) break;  // wide closing punctuation stays with the word
        position += length;
    }
    return position;
}

}  // namespace kv
