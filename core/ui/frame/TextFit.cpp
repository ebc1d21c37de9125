#include "core/ui/frame/TextFit.h"

#include <cstring>

namespace kv {
namespace {

constexpr char kEllipsis[] = "\xE2\x80\xA6";

bool isContinuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

float widthOf(const TextMeasure* m, uint32_t font, const char* text, uint32_t k, float fallback) {
    if (m && m->measure) return k ? m->measure(m->user, font, text, k) : 0;
    return float(k) * fallback;
}

// The longest prefix of n bytes that fits room and ends before a character's first byte.
uint32_t longestFit(const TextMeasure* m, uint32_t font, const char* text, uint32_t n, float room, float fallback) {
    if (n == 0) return 0;
    if (room >= widthOf(m, font, text, n, fallback)) return n;
    uint32_t k = n - 1;
    for (;;) {
        while (k > 0 && isContinuation(text[k])) --k;
        if (k == 0) return 0;
        if (room >= widthOf(m, font, text, k, fallback)) return k;
        --k;
    }
}

uint32_t backToBoundary(const char* text, uint32_t k) {
    while (k > 0 && isContinuation(text[k])) --k;
    return k;
}

}  // namespace

uint32_t fitTextBytes(const TextMeasure* measure, uint32_t font, const char* text, float width, float fallback) {
    if (!text) return 0;
    return longestFit(measure, font, text, uint32_t(std::strlen(text)), width, fallback);
}

uint32_t elideText(const TextMeasure* measure, uint32_t font, const char* text, float width, char* out,
                   uint32_t size, float fallback) {
    if (size == 0 || !out) return 0;
    out[0] = 0;
    if (!text) return 0;
    const uint32_t n = uint32_t(std::strlen(text));
    if (width >= widthOf(measure, font, text, n, fallback)) {
        uint32_t k = n < size - 1 ? n : size - 1;
        if (k < n) k = backToBoundary(text, k);
        std::memcpy(out, text, k);
        out[k] = 0;
        return k;
    }
    const float ellipsis = widthOf(measure, font, kEllipsis, 3, fallback);
    const bool ellipsisFits = width >= ellipsis;
    const float room = ellipsisFits ? width - ellipsis : 0;
    uint32_t k = longestFit(measure, font, text, n, room, fallback);
    for (bool removed = true; removed && k > 0;) {
        removed = false;
        while (k > 0 && (text[k - 1] == ' ' || text[k - 1] == '\t')) {
            --k;
            removed = true;
        }
        if (k >= 2 && uint8_t(text[k - 2]) == 0xC2 && uint8_t(text[k - 1]) == 0xB7) {
            k -= 2;
            removed = true;
        }
    }
    if (size < k + 4) k = size < 4 ? 0 : size - 4;
    k = backToBoundary(text, k);
    if (size >= 4 && ellipsisFits) {
        std::memcpy(out, text, k);
        std::memcpy(out + k, kEllipsis, 3);
        out[k + 3] = 0;
        return k + 3;
    }
    return 0;
}

}  // namespace kv
