#include <cstring>

#include "core/io/json/Json.h"
#include "core/io/json/JsonNumber.h"

namespace kv {

namespace {

// For each byte: 0 when a string holds it unchanged, else the letter of its
// short escape, or 'u' for the \u00XX form.
constexpr struct EscapeTable {
    char of[256] = {};
    constexpr EscapeTable() {
        for (int c = 0; c < 0x20; ++c) of[c] = 'u';
        of[uint8_t('\t')] = 't';
        of[uint8_t('\n')] = 'n';
        of[uint8_t('\r')] = 'r';
        of[uint8_t('"')] = '"';
        of[uint8_t('\\')] = '\\';
    }
} kEscapes;

// A line feed and the spaces of the deepest indentation, padded so that it
// can be copied in whole 16-byte pieces.
constexpr uint32_t kIndentPiece = 16;
constexpr struct Indent {
    char text[1 + 2 * 64 + kIndentPiece] = {};
    constexpr Indent() {
        text[0] = '\n';
        for (int i = 1; i < int(sizeof text); ++i) text[i] = ' ';
    }
} kIndent;

// Room for a separator and a line break with indentation, before any item.
constexpr uint32_t kPrologueRoom = 2 + sizeof kIndent.text;

// Writing goes through a raw pointer into room reserved beforehand. The
// block doubles through the allocator's resize, which may answer more than
// asked: a long text then moves once into a large block whose pages are
// already in place, instead of being copied into fresh pages at every
// doubling and faulting each of them in again.
void growOut(JsonWriter* w, uint64_t need) {
    KV_CHECK_MSG(need <= UINT32_MAX, "grown");
    uint64_t capacity = w->out.capacity;
    uint64_t next = capacity < 256 ? 256 : capacity * 2;
    if (next < need) next = need;
    if (next > UINT32_MAX) next = need;
    void* block = allocatorResize(w->out.allocator, w->out.data, capacity, &next, 1);
    KV_CHECK_MSG(block && next <= UINT32_MAX, "grown");
    w->out.data = static_cast<char*>(block);
    w->out.capacity = uint32_t(next);
}

inline char* room(JsonWriter* w, uint64_t n) {
    uint64_t need = uint64_t(w->out.count) + n;
    if (need > w->out.capacity) growOut(w, need);
    return w->out.data + w->out.count;
}

inline void commit(JsonWriter* w, char* p) { w->out.count = uint32_t(p - w->out.data); }

inline char* newlineAt(const JsonWriter* w, char* p) {
    if (w->compactDepth != 0) return p;
    uint32_t length = 1 + 2 * w->depth;
    for (uint32_t i = 0; i < length; i += kIndentPiece) std::memcpy(p + i, kIndent.text + i, kIndentPiece);
    return p + length;
}

// Separator and line break before an item of the open container.
inline char* separate(JsonWriter* w, char* p) {
    if (w->depth == 0) return p;
    if (!w->first[w->depth]) {
        *p++ = ',';
        if (w->compactDepth != 0) *p++ = ' ';
    }
    w->first[w->depth] = false;
    return newlineAt(w, p);
}

inline char* prologue(JsonWriter* w, char* p) {
    if (w->afterKey) {
        w->afterKey = false;
        return p;
    }
    return separate(w, p);
}

// True when any byte of the word (four or eight bytes) needs an escape:
// below 0x20, '"' or '\\'. Exact: a byte is flagged only above a byte that
// needs one, never in place of it.
template <class Word>
inline bool anyEscape(Word word) {
    constexpr Word kOnes = Word(~Word(0)) / 0xFF;
    constexpr Word kHigh = kOnes * 0x80;
    Word quote = word ^ (kOnes * '"');
    Word slash = word ^ (kOnes * '\\');
    Word hits = Word(word - kOnes * 0x20) | Word(quote - kOnes) | Word(slash - kOnes);
    return (hits & ~word & kHigh) != 0;
}

// A plain text of one to two words' length copied as two words that overlap
// in the middle, with the closing quote; null when it needs an escape.
template <class Word>
inline char* copyPlainPair(char* p, const char* text, uint32_t length) {
    Word head, tail;
    std::memcpy(&head, text, sizeof head);
    std::memcpy(&tail, text + length - sizeof tail, sizeof tail);
    if (anyEscape(head) || anyEscape(tail)) return nullptr;
    std::memcpy(p, &head, sizeof head);
    std::memcpy(p + length - sizeof tail, &tail, sizeof tail);
    p[length] = '"';
    return p + length + 1;
}

// The text from s on, with its escapes, and the closing quote. Plain text
// is copied eight bytes a step into the room the caller reserved (length +
// 4); at the first escape the worst case (six bytes a byte) is reserved for
// the rest. Answers the end, with two bytes of room left after it.
char* writeQuotedRest(JsonWriter* w, char* p, const char* s, const char* end) {
    static constexpr char kHex[] = "0123456789abcdef";
    while (end - s >= 8) {
        uint64_t word;
        std::memcpy(&word, s, 8);
        if (anyEscape(word)) break;
        std::memcpy(p, &word, 8);
        p += 8;
        s += 8;
    }
    while (s < end && kEscapes.of[uint8_t(*s)] == 0) *p++ = *s++;
    if (s < end) {
        commit(w, p);
        p = room(w, uint64_t(end - s) * 6 + 3);
        for (; s < end; ++s) {
            uint8_t c = uint8_t(*s);
            char escape = kEscapes.of[c];
            if (escape == 0) {
                *p++ = char(c);
            } else if (escape == 'u') {
                std::memcpy(p, "\\u00", 4);
                p[4] = kHex[c >> 4];
                p[5] = kHex[c & 15];
                p += 6;
            } else {
                p[0] = '\\';
                p[1] = escape;
                p += 2;
            }
        }
    }
    *p++ = '"';
    return p;
}

// A plain text of one to three bytes: its first, middle and last bytes
// cover it; null when one of them needs an escape.
inline char* copyPlainShort(char* p, const char* text, uint32_t length) {
    char first = text[0], middle = text[length / 2], last = text[length - 1];
    if ((kEscapes.of[uint8_t(first)] | kEscapes.of[uint8_t(middle)] | kEscapes.of[uint8_t(last)]) != 0) return nullptr;
    p[0] = first;
    p[length / 2] = middle;
    p[length - 1] = last;
    p[length] = '"';
    return p + length + 1;
}

// The text quoted. Most keys and values are short and plain: up to 16
// bytes are checked and copied in a few pieces that overlap, without a
// loop; anything else goes the long way. Always inlined into the key and
// string writers, which call it for nearly every item.
[[gnu::always_inline]] inline char* writeQuoted(JsonWriter* w, char* p, const char* text, uint32_t length) {
    *p++ = '"';
    char* end;
    if (length >= 8 && length <= 16)
        end = copyPlainPair<uint64_t>(p, text, length);
    else if (length >= 4 && length < 8)
        end = copyPlainPair<uint32_t>(p, text, length);
    else if (length != 0 && length < 4)
        end = copyPlainShort(p, text, length);
    else
        end = nullptr;
    return end ? end : writeQuotedRest(w, p, text, text + length);
}

void open(JsonWriter* w, char bracket, bool compact) {
    char* p = prologue(w, room(w, kPrologueRoom + 1));
    *p++ = bracket;
    commit(w, p);
    ++w->depth;
    KV_CHECK_MSG(w->depth < 64, "depth < 64");
    w->first[w->depth] = true;
    if (compact && w->compactDepth == 0) w->compactDepth = w->depth;
}

char* close(JsonWriter* w, char bracket) {
    KV_CHECK_MSG(w->depth > 0, "depth > 0");
    char* p = room(w, kPrologueRoom + 2);
    bool empty = w->first[w->depth];
    --w->depth;
    if (w->depth < w->compactDepth) {
        w->compactDepth = 0;
    } else if (!empty) {
        p = newlineAt(w, p);
    }
    *p++ = bracket;
    return p;
}

}  // namespace

void JsonWriter::init(Allocator* allocator) {
    out.init(allocator);
    depth = 0;
    compactDepth = 0;
    std::memset(first, 0, sizeof first);
    first[0] = true;
    afterKey = false;
}

void JsonWriter::free() { out.free(); }

void JsonWriter::newline() { commit(this, newlineAt(this, room(this, sizeof kIndent.text))); }

void JsonWriter::beginObject(bool compact) { open(this, '{', compact); }

void JsonWriter::beginArray(bool compact) { open(this, '[', compact); }

void JsonWriter::endObject() {
    char* p = close(this, '}');
    if (depth == 0) *p++ = '\n';
    commit(this, p);
}

void JsonWriter::endArray() { commit(this, close(this, ']')); }

void JsonWriter::keyN(const char* name, uint32_t length) {
    char* p = separate(this, room(this, kPrologueRoom + uint64_t(length) + 4));
    p = writeQuoted(this, p, name, length);
    // The quoted name leaves room for two more bytes whichever way it went.
    p[0] = ':';
    p[1] = ' ';
    commit(this, p + 2);
    afterKey = true;
}

void JsonWriter::string(const char* text) { stringN(text, text ? uint32_t(std::strlen(text)) : 0); }

void JsonWriter::stringN(const char* text, uint32_t length) {
    char* p = prologue(this, room(this, kPrologueRoom + uint64_t(length) + 4));
    commit(this, writeQuoted(this, p, text, length));
}

void JsonWriter::integer(int64_t value) {
    char* p = prologue(this, room(this, kPrologueRoom + 20));
    commit(this, p + formatJsonInteger(value, p));
}

void JsonWriter::number(double value) {
    char* p = prologue(this, room(this, kPrologueRoom + kJsonNumberMax));
    commit(this, p + formatJsonNumber(value, p));
}

void JsonWriter::boolean(bool value) {
    char* p = prologue(this, room(this, kPrologueRoom + 5));
    if (value) {
        std::memcpy(p, "true", 4);
        p += 4;
    } else {
        std::memcpy(p, "false", 5);
        p += 5;
    }
    commit(this, p);
}

void JsonWriter::null() {
    char* p = prologue(this, room(this, kPrologueRoom + 4));
    std::memcpy(p, "null", 4);
    commit(this, p + 4);
}

void JsonWriter::raw(const char* text, uint32_t length) {
    char* p = prologue(this, room(this, kPrologueRoom + uint64_t(length)));
    if (length) std::memcpy(p, text, length);
    commit(this, p + length);
}

}  // namespace kv
