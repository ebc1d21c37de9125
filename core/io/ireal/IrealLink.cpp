#include <cstdlib>
#include <cstring>

#include "core/io/ireal/IrealChart.h"

// Links to songs: the scheme, percent decoding, the songs of a playlist and
// the fields of one song, and the unscrambling of the chord data.

namespace kv {

namespace {

constexpr uint32_t kMaxFields = 16;
constexpr const char* kChordMark = "1r34LbKcu7";
constexpr uint32_t kChordMarkLength = 10;
constexpr uint32_t kBlock = 50;

struct Span {
    const char* text;
    uint32_t length;
};

int32_t hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Where `needle` next begins in span from `from`, or the span's length.
uint32_t findIn(Span s, uint32_t from, const char* needle) {
    const uint32_t n = uint32_t(std::strlen(needle));
    for (uint32_t i = from; i + n <= s.length; ++i)
        if (std::memcmp(s.text + i, needle, n) == 0) return i;
    return s.length;
}

bool isSpace(char c) { return c == ' '; }

// Copies at most `limit` bytes of a field without splitting a UTF-8
// character, then drops the spaces around it.
void copyField(Span s, char* out, uint32_t limit) {
    uint32_t n = s.length < limit ? s.length : limit;
    if (n < s.length)
        while (n && (uint8_t(s.text[n]) & 0xC0) == 0x80) --n;
    uint32_t a = 0;
    while (a < n && isSpace(s.text[a])) ++a;
    while (n > a && isSpace(s.text[n - 1])) --n;
    std::memcpy(out, s.text + a, n - a);
    out[n - a] = 0;
}

bool endsWith(const char* text, const char* tail) {
    const size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::memcmp(text + n - m, tail, m) == 0;
}

// "Girl From Ipanema, The" reads "The Girl From Ipanema".
void frontArticle(char* title, uint32_t size) {
    const size_t n = std::strlen(title);
    char moved[64];
    if (n >= 6 && endsWith(title, ", The")) {
        std::memcpy(moved, "The ", 4);
        std::memcpy(moved + 4, title, n - 5);
        moved[4 + n - 5] = 0;
    } else if (n >= 4 && endsWith(title, ", A")) {
        std::memcpy(moved, "A ", 2);
        std::memcpy(moved + 2, title, n - 3);
        moved[2 + n - 3] = 0;
    } else {
        return;
    }
    std::memcpy(title, moved, std::strlen(moved) + 1 <= size ? std::strlen(moved) + 1 : size);
    title[size - 1] = 0;
}

// The decimal number a field begins with; `fallback` when it begins with none.
int64_t leadingNumber(Span s, int64_t fallback) {
    uint32_t i = 0;
    while (i < s.length && isSpace(s.text[i])) ++i;
    bool negative = false;
    if (i < s.length && (s.text[i] == '-' || s.text[i] == '+')) negative = s.text[i++] == '-';
    if (i >= s.length || s.text[i] < '0' || s.text[i] > '9') return fallback;
    int64_t v = 0;
    for (; i < s.length && s.text[i] >= '0' && s.text[i] <= '9'; ++i)
        if (v < 1000000000) v = v * 10 + (s.text[i] - '0');
    return negative ? -v : v;
}

}  // namespace

bool decodeIrealLink(const char* text, Array<char>* out, uint8_t* scrambled) {
    out->clear();
    if (!text) return false;
    const char* at = std::strstr(text, "irealb://");
    uint8_t kind = 1;
    if (at) {
        at += 9;
    } else {
        at = std::strstr(text, "irealbook://");
        if (!at) return false;
        at += 12;
        kind = 0;
    }
    if (scrambled) *scrambled = kind;
    for (; *at; ++at) {
        const char c = *at;
        if (c == '\n' || c == '\r' || c == ' ' || c == '"' || c == '\'' || c == '<') break;
        if (c == '%' && at[1] && at[2]) {
            const int32_t hi = hexValue(at[1]), lo = hexValue(at[2]);
            if (hi >= 0 && lo >= 0) {
                out->push(char(hi * 16 + lo));
                at += 2;
                continue;
            }
        }
        out->push(c);
    }
    out->push(0);
    return true;
}

void unscrambleIrealChords(const char* text, uint64_t length, Array<char>* out) {
    out->clear();
    Array<char> joined;
    joined.init(out->allocator);
    uint64_t at = 0;
    while (length - at > kBlock + 1) {
        const char* b = text + at;
        char block[kBlock];
        for (uint32_t p = 0; p < kBlock; ++p) {
            const bool mirrored = p < 5 || p > 44 || (p >= 10 && p <= 23) || (p >= 26 && p <= 39);
            block[p] = mirrored ? b[kBlock - 1 - p] : b[p];
        }
        joined.pushMany(block, kBlock);
        at += kBlock;
    }
    joined.pushMany(text + at, uint32_t(length - at));
    for (uint32_t i = 0; i < joined.count;) {
        const uint32_t left = joined.count - i;
        const char* p = joined.data + i;
        if (left >= 3 && std::memcmp(p, "Kcl", 3) == 0) {
            out->pushMany("| x", 3);
            i += 3;
        } else if (left >= 2 && std::memcmp(p, "LZ", 2) == 0) {
            out->pushMany(" |", 2);
            i += 2;
        } else if (left >= 3 && std::memcmp(p, "XyQ", 3) == 0) {
            out->pushMany("   ", 3);
            i += 3;
        } else {
            out->push(*p);
            ++i;
        }
    }
    out->push(0);
    joined.free();
}

bool readIrealSong(const char* link, uint32_t index, IrealSong* song, Array<char>* chords) {
    std::memset(song, 0, sizeof *song);
    chords->clear();
    Array<char> decoded;
    decoded.init(chords->allocator);
    uint8_t scrambled = 0;
    if (!decodeIrealLink(link, &decoded, &scrambled)) {
        decoded.free();
        return false;
    }
    // Up to the first NUL: a decoded %00 ends the text like its end.
    const Span all{decoded.data, uint32_t(std::strlen(decoded.data))};
    uint32_t separators = 0;
    for (uint32_t i = findIn(all, 0, "==="); i < all.length; i = findIn(all, i + 3, "===")) ++separators;
    const uint32_t songs = separators >= 2 ? separators : 1;
    if (index >= songs) {
        decoded.free();
        return false;
    }
    uint32_t from = 0;
    for (uint32_t k = 0; k < index; ++k) from = findIn(all, from, "===") + 3;
    const uint32_t to = findIn(all, from, "===");
    const Span text{all.text + from, to - from};

    Span fields[kMaxFields];
    uint32_t fieldCount = 0;
    for (uint32_t a = 0;;) {
        uint32_t e = a;
        while (e < text.length && text.text[e] != '=') ++e;
        if (fieldCount == kMaxFields - 1) e = text.length;  // the last field keeps the rest
        fields[fieldCount++] = Span{text.text + a, e - a};
        if (e >= text.length) break;
        a = e + 1;
    }
    int32_t chordField = -1;
    for (uint32_t f = 0; f < fieldCount; ++f)
        if (fields[f].length > 9 && std::memcmp(fields[f].text, kChordMark, kChordMarkLength) == 0) chordField = int32_t(f);
    if (chordField < 0 && !scrambled && fieldCount >= 6) chordField = 5;
    if (chordField < 3) {
        decoded.free();
        return false;
    }
    const uint32_t c = uint32_t(chordField);
    song->scrambled = scrambled;
    copyField(fields[0], song->title, 63);
    frontArticle(song->title, sizeof song->title);
    copyField(fields[1], song->composer, 63);
    if (scrambled) {
        copyField(fields[c - 3], song->style, 31);
        copyField(fields[c - 2], song->key, 7);
    } else {
        copyField(fields[2], song->style, 31);
        copyField(fields[3], song->key, 7);
    }
    if (c + 2 < fieldCount) {
        const int64_t tempo = leadingNumber(fields[c + 2], 0);
        song->tempo = tempo < 0 || tempo > 400 ? 0 : int32_t(tempo);
    }
    if (c + 3 < fieldCount) {
        const int64_t repeats = leadingNumber(fields[c + 3], 0);
        song->repeats = repeats < INT32_MIN || repeats > INT32_MAX ? 0 : int32_t(repeats);
    }
    const Span field = fields[c];
    if (scrambled) {
        unscrambleIrealChords(field.text + kChordMarkLength, field.length - kChordMarkLength, chords);
    } else {
        chords->pushMany(field.text, field.length);
        chords->push(0);
    }
    decoded.free();
    return true;
}

}  // namespace kv
