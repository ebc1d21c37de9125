#include <cstring>

#include "core/io/ireal/IrealChart.h"

// The program's words for what a chart writes in iReal's short hand: chord
// qualities, keys and styles.

namespace kv {

namespace {

constexpr uint32_t kQualityRoom = 28;

struct Quality {
    const char* ireal;
    const char* program;
};

// First match decides, so longer prefixes come first.
constexpr Quality kQualities[] = {
    {"-^7", "m(maj7)"}, {"-^", "m(maj7)"}, {"^13", "maj13"}, {"^9", "maj9"},   {"^7", "maj7"},
    {"^", "maj7"},      {"h9", "m9\xE2\x99\xAD" "5"},           {"h7", "m7\xE2\x99\xAD" "5"},
    {"h", "m7\xE2\x99\xAD" "5"},                                 {"o7", "dim7"}, {"o", "dim"},
    {"+", "aug"},       {"-", "m"},
};

constexpr const char* kFlat = "\xE2\x99\xAD";   // ♭
constexpr const char* kSharp = "\xE2\x99\xAF";  // ♯

bool isRoot(char c) { return c >= 'A' && c <= 'G'; }

struct Out {
    char text[64];
    uint32_t length;
    uint32_t room;
};

void put(Out* o, const char* s) {
    const uint32_t n = uint32_t(std::strlen(s));
    if (o->length + n > o->room) return;
    std::memcpy(o->text + o->length, s, n);
    o->length += n;
    o->text[o->length] = 0;
}

void putChar(Out* o, char c) {
    const char s[2] = {c, 0};
    put(o, s);
}

// A root letter and its accidental; answers the bytes read.
uint32_t putRoot(Out* o, const char* s) {
    putChar(o, s[0]);
    if (s[1] == 'b') {
        put(o, kFlat);
        return 2;
    }
    if (s[1] == '#') {
        put(o, kSharp);
        return 2;
    }
    return 1;
}

bool contains(const char* text, const char* word) { return std::strstr(text, word) != nullptr; }

}  // namespace

uint32_t irealChordText(const char* symbol, char* out, uint32_t capacity) {
    if (!capacity) return 0;
    out[0] = 0;
    if (!symbol || !isRoot(symbol[0])) return 0;
    Out o{};
    o.room = sizeof o.text - 1;
    const char* s = symbol + putRoot(&o, symbol);
    // The quality and the rest up to a bass, held apart to tell a lone "2".
    Out q{};
    q.room = kQualityRoom;
    for (const Quality& k : kQualities) {
        const size_t n = std::strlen(k.ireal);
        if (std::strncmp(s, k.ireal, n) == 0) {
            put(&q, k.program);
            s += n;
            break;
        }
    }
    while (*s && *s != '/' && q.length < kQualityRoom) {
        if (*s == 'b') {
            put(&q, kFlat);
            ++s;
        } else if (*s == '#') {
            put(&q, kSharp);
            ++s;
        } else if (std::strncmp(s, "sus", 3) == 0) {
            const bool digit = s[3] >= '0' && s[3] <= '9';
            put(&q, digit ? "sus" : "sus4");
            s += 3;
        } else {
            const uint32_t before = q.length;
            putChar(&q, *s++);
            if (q.length == before) break;  // full
        }
    }
    if (std::strcmp(q.text, "2") == 0) put(&o, "sus2");
    else put(&o, q.text);
    while (*s && *s != '/') ++s;
    if (*s == '/' && isRoot(s[1])) {
        putChar(&o, '/');
        putRoot(&o, s + 1);
    }
    uint32_t n = o.length < capacity - 1 ? o.length : capacity - 1;
    if (n < o.length)
        while (n && (uint8_t(o.text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(out, o.text, n);
    out[n] = 0;
    return n;
}

bool irealKeyFifths(const char* key, int32_t* fifths, uint8_t* minor) {
    *fifths = 0;
    *minor = 0;
    if (!key || !isRoot(key[0])) return false;
    // Fifths of A to G.
    static const int32_t kLetter[] = {3, 5, 0, 2, 4, -1, 1};
    int32_t f = kLetter[key[0] - 'A'];
    const char* s = key + 1;
    if (*s == '#') {
        f += 7;
        ++s;
    } else if (*s == 'b') {
        f -= 7;
        ++s;
    }
    if (*s == '-') {
        *minor = 1;
        f -= 3;
    }
    while (f > 7) f -= 12;
    while (f < -7) f += 12;
    *fifths = f;
    return true;
}

int32_t irealSmartStyle(const char* style, int32_t numerator) {
    char s[64];
    uint32_t n = 0;
    for (; style && style[n] && n < sizeof s - 1; ++n) {
        const char c = style[n];
        s[n] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    s[n] = 0;
    const bool jazzy = contains(s, "jazz") || contains(s, "swing") || n == 0;
    if (contains(s, "waltz") || (numerator == 3 && jazzy)) return jazzy ? 22 : 21;
    if (contains(s, "bossa") || contains(s, "latin")) return 4;
    if (contains(s, "samba")) return 16;
    if (contains(s, "reggae")) return 7;
    if (contains(s, "funk")) return 5;
    if (contains(s, "blues") && !contains(s, "swing")) return 6;
    if (contains(s, "ballad")) return 9;
    if (contains(s, "country") || contains(s, "bluegrass")) return 8;
    if (contains(s, "disco")) return 13;
    if (contains(s, "soul") || contains(s, "r&b") || contains(s, "rnb")) return 15;
    if (contains(s, "rock")) return 1;
    if (contains(s, "pop")) return 2;
    if (contains(s, "hip")) return 12;
    if (numerator == 12 || numerator == 6) return 23;
    return 3;
}

}  // namespace kv
