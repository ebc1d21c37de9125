#include "core/ui/versions/CutAtChars.h"

namespace kv {

namespace {

bool within(uint32_t c, uint32_t lo, uint32_t hi) { return c >= lo && c <= hi; }

bool isRegionalIndicator(uint32_t c) { return within(c, 0x1F1E6, 0x1F1FF); }

// Code points that never start a character of their own.
bool extends(uint32_t c) {
    return within(c, 0x0300, 0x036F) || within(c, 0x1AB0, 0x1AFF) || within(c, 0x1DC0, 0x1DFF) ||
           within(c, 0x20D0, 0x20FF) || within(c, 0xFE00, 0xFE0F) || within(c, 0xFE20, 0xFE2F) ||
           within(c, 0x1F3FB, 0x1F3FF) || c == 0x200D || within(c, 0xE0000, 0xE01EF);
}

// One code point at `at`: its value and its byte count (a byte that cannot
// start a sequence, or a sequence cut by the end, is one unit of one byte).
uint32_t decode(const unsigned char* s, uint32_t at, uint32_t length, uint32_t* value) {
    const unsigned char lead = s[at];
    uint32_t n = 1;
    if (lead >= 0xF0 && lead < 0xF8)
        n = 4;
    else if (lead >= 0xE0 && lead < 0xF0)
        n = 3;
    else if (lead >= 0xC0 && lead < 0xE0)
        n = 2;
    if (n == 1 || n > length - at) {
        *value = lead;
        return 1;
    }
    uint32_t v = lead & (0x7Fu >> n);
    for (uint32_t i = 1; i < n; ++i) v = v * 64 + (s[at + i] & 0x3Fu);
    *value = v;
    return n;
}

}  // namespace

uint32_t utf8CutAtChars(const char* text, uint32_t length, int32_t maxChars, uint32_t maxBytes, uint8_t* cut) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    uint32_t at = 0;
    uint32_t lastStart = 0;
    int64_t started = 0;
    bool afterJoiner = false;
    bool flagOpen = false;  // a regional indicator started the last character
    uint32_t answer = length;
    while (at < length) {
        uint32_t c = 0;
        const uint32_t n = decode(s, at, length, &c);
        bool joins = extends(c) || afterJoiner;
        if (!joins && isRegionalIndicator(c) && flagOpen) {
            joins = true;
            flagOpen = false;
        } else if (!joins) {
            if (started >= maxChars) {
                answer = at;
                break;
            }
            lastStart = at;
            ++started;
            flagOpen = isRegionalIndicator(c);
        }
        afterJoiner = c == 0x200D;
        at += n;
        if (at > maxBytes) {
            answer = lastStart;
            break;
        }
    }
    if (cut) *cut = answer < length ? 1 : 0;
    return answer;
}

}  // namespace kv
