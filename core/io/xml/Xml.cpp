#include "core/io/xml/Xml.h"

#include <cstring>

#include "core/base/Array.h"
#include "core/io/json/Json.h"

namespace kv {

namespace {

constexpr uint32_t kMaxNesting = 256;
constexpr uint64_t kMaxLength = 0x7fffffff;  // keeps the text stack within an Array
constexpr uint64_t kEntityReach = 10;        // the ';' of a reference is at most this far from its '&'
constexpr uint32_t kReplacement = 0xfffd;
constexpr uint32_t kMaxCodePoint = 0x10ffff;

constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A NUL ends a name too, so that every name reads back whole as a C string.
constexpr bool endsName(char c) { return isSpace(c) || c == '/' || c == '=' || c == '>' || c == 0; }

int digitValue(char c, uint32_t base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The body of a numeric reference, between "&#" and ";". Answers false when
// the reference stands for nothing (a value above U+10FFFF after its last
// digit). Anything else unusable - no digits, a stray character, a value
// overflowing early, NUL or a surrogate - becomes U+FFFD, so that the text
// stays valid UTF-8 and is never cut short by a NUL.
bool numericReference(const char* body, uint64_t n, uint32_t* cp) {
    uint32_t base = 10;
    if (n > 0 && (body[0] == 'x' || body[0] == 'X')) {
        base = 16;
        ++body;
        --n;
    }
    *cp = kReplacement;
    if (n == 0) return true;
    uint32_t value = 0;
    for (uint64_t i = 0; i < n; ++i) {
        int d = digitValue(body[i], base);
        if (d < 0 || value > kMaxCodePoint) return true;
        value = value * base + uint32_t(d);
    }
    if (value > kMaxCodePoint) return false;
    if (value != 0 && (value < 0xd800 || value > 0xdfff)) *cp = value;
    return true;
}

// Decodes the references of in[0, n) into out and answers the bytes written;
// the result is never longer than the input.
uint64_t decodeEntities(const char* in, uint64_t n, char* out) {
    const char* end = in + n;
    char* o = out;
    while (in < end) {
        const char* amp = static_cast<const char*>(memchr(in, '&', uint64_t(end - in)));
        const char* plainEnd = amp ? amp : end;
        memcpy(o, in, uint64_t(plainEnd - in));
        o += plainEnd - in;
        in = plainEnd;
        if (!amp) break;

        uint64_t reach = uint64_t(end - amp - 1) < kEntityReach ? uint64_t(end - amp - 1) : kEntityReach;
        const char* semi = static_cast<const char*>(memchr(amp + 1, ';', reach));
        // A stray ampersand before a real reference ("AT&T &amp; co") stays
        // plain rather than swallowing the reference after it.
        if (semi && memchr(amp + 1, '&', uint64_t(semi - amp - 1))) semi = nullptr;
        if (!semi) {
            *o++ = '&';
            in = amp + 1;
            continue;
        }
        const char* body = amp + 1;
        uint64_t length = uint64_t(semi - body);
        auto is = [&](const char* name) { return strlen(name) == length && memcmp(body, name, length) == 0; };
        uint32_t cp = 0;
        if (is("quot")) {
            *o++ = '"';
        } else if (is("apos")) {
            *o++ = '\'';
        } else if (is("amp")) {
            *o++ = '&';
        } else if (is("lt")) {
            *o++ = '<';
        } else if (is("gt")) {
            *o++ = '>';
        } else if (length > 0 && body[0] == '#') {
            if (numericReference(body + 1, length - 1, &cp)) o = utf8Append(o, cp);
        } else {
            memcpy(o, amp, length + 2);
            o += length + 2;
        }
        in = semi + 1;
    }
    return uint64_t(o - out);
}

// Names and short texts repeat throughout a document: each distinct one is
// kept once and shared. The table never grows; a crowded probe just copies.
constexpr uint32_t kInternSlots = 2048;  // a power of two
constexpr uint32_t kInternProbes = 8;
constexpr uint64_t kInternLongest = 32;

// A slot keeps two words that hold all the bytes of a text of up to 16 (its
// first and last eight, overlapping, or fewer packed), so that most texts
// compare without reading the copy.
struct InternSlot {
    const char* text;
    uint64_t head;
    uint64_t tail;
    uint32_t length;
    uint32_t hash;
};

struct Parser {
    const char* cur;
    const char* end;
    Arena* arena;
    InternSlot* interned;  // kInternSlots of them
    uint32_t nesting;
    // The text pieces of every open element, innermost last; an element takes
    // its own off the top when it closes.
    Array<char> text;
};

bool startsWith(const Parser& p, const char* literal, uint64_t n) {
    return uint64_t(p.end - p.cur) >= n && memcmp(p.cur, literal, n) == 0;
}

// Scans keep the position in a local: a byte read through the parser's own
// field could alias it, and each step would store it back.
void skipSpace(Parser& p) {
    const char* c = p.cur;
    const char* const end = p.end;
    while (c < end && isSpace(*c)) ++c;
    p.cur = c;
}

// Moves to just after the next literal at or after from; false when there is none.
bool skipPast(Parser& p, const char* from, const char* literal, uint64_t n) {
    const void* found = memmem(from, uint64_t(p.end - from), literal, n);
    if (!found) return false;
    p.cur = static_cast<const char*>(found) + n;
    return true;
}

struct NameEnds {
    bool table[256];
    constexpr NameEnds() : table() {
        for (uint32_t c = 0; c < 256; ++c) table[c] = endsName(char(c));
    }
};
constexpr NameEnds kNameEnds;

uint32_t load32(const char* s) {
    uint32_t v;
    memcpy(&v, s, 4);
    return v;
}

uint64_t load64(const char* s) {
    uint64_t v;
    memcpy(&v, s, 8);
    return v;
}

// The two words of s[0, n), reading no byte outside it; with the length they
// tell apart every text of up to 16 bytes.
void textWords(const char* s, uint64_t n, uint64_t* head, uint64_t* tail) {
    if (n >= 8) {
        *head = load64(s);
        *tail = load64(s + n - 8);
    } else if (n >= 4) {
        *head = load32(s) | uint64_t(load32(s + n - 4)) << 32;
        *tail = 0;
    } else {
        *head = n ? uint8_t(s[0]) | uint64_t(uint8_t(s[n / 2])) << 8 | uint64_t(uint8_t(s[n - 1])) << 16 : 0;
        *tail = 0;
    }
}

uint32_t hashOf(uint64_t head, uint64_t tail, uint64_t n) {
    uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ n;
    return uint32_t(h >> 32) ^ uint32_t(h);
}

uint64_t scanName(Parser& p) {
    const char* start = p.cur;
    const char* c = start;
    const char* const end = p.end;
    while (c < end && !kNameEnds.table[uint8_t(*c)]) ++c;
    p.cur = c;
    return uint64_t(c - start);
}

char* copyText(Parser& p, const char* from, uint64_t n) {
    char* out = static_cast<char*>(p.arena->alloc(n + 1, 1));
    memcpy(out, from, n);
    out[n] = 0;
    return out;
}

// Word by word, the last word overlapping; never a byte outside either.
bool sameBytes(const char* a, const char* b, uint64_t n) {
    if (n >= 8) {
        for (uint64_t i = 0; i + 8 < n; i += 8)
            if (load64(a + i) != load64(b + i)) return false;
        return load64(a + n - 8) == load64(b + n - 8);
    }
    if (n >= 4) return load32(a) == load32(b) && load32(a + n - 4) == load32(b + n - 4);
    for (uint64_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// A shared copy of from[0, n).
const char* intern(Parser& p, const char* from, uint64_t n) {
    if (n > kInternLongest) return copyText(p, from, n);
    uint64_t head, tail;
    textWords(from, n, &head, &tail);
    const uint32_t hash = hashOf(head, tail, n);
    for (uint32_t i = 0; i < kInternProbes; ++i) {
        InternSlot& slot = p.interned[(hash + i) & (kInternSlots - 1)];
        if (!slot.text) {
            slot.text = copyText(p, from, n);
            slot.head = head;
            slot.tail = tail;
            slot.length = uint32_t(n);
            slot.hash = hash;
            return slot.text;
        }
        // The words cover the first and last eight bytes; only a longer
        // text's middle is left to compare.
        if (slot.hash == hash && slot.length == n && slot.head == head && slot.tail == tail &&
            (n <= 16 || sameBytes(slot.text + 8, from + 8, n - 16)))
            return slot.text;
    }
    return copyText(p, from, n);
}

void appendText(Parser& p, const char* from, uint64_t n, bool decode) {
    if (n == 0) return;
    p.text.grow(uint64_t(p.text.count) + n);
    char* at = p.text.data + p.text.count;
    if (decode) {
        n = decodeEntities(from, n, at);
    } else if (n <= 16) {
        for (uint64_t i = 0; i < n; ++i) at[i] = from[i];  // mostly a line break or an indent
    } else {
        memcpy(at, from, n);
    }
    p.text.count += uint32_t(n);
}

XmlAttribute* parseAttribute(Parser& p) {
    const char* name = p.cur;
    uint64_t nameLength = scanName(p);
    if (nameLength == 0) return nullptr;
    skipSpace(p);
    if (p.cur >= p.end || *p.cur != '=') return nullptr;
    ++p.cur;
    skipSpace(p);
    if (p.cur >= p.end || (*p.cur != '"' && *p.cur != '\'')) return nullptr;
    const char quote = *p.cur++;
    // The value's end and whether it holds a reference, in one pass.
    const char* close = p.cur;
    const char* const end = p.end;
    bool references = false;
    while (close < end && *close != quote) references |= *close++ == '&';
    if (close >= end) return nullptr;

    XmlAttribute* attribute = p.arena->make<XmlAttribute>();
    attribute->name = intern(p, name, nameLength);
    attribute->next = nullptr;
    const uint64_t raw = uint64_t(close - p.cur);
    if (references) {
        char* value = static_cast<char*>(p.arena->alloc(raw + 1, 1));
        value[decodeEntities(p.cur, raw, value)] = 0;
        attribute->value = value;
    } else {
        attribute->value = copyText(p, p.cur, raw);
    }
    p.cur = close + 1;
    return attribute;
}

XmlNode* parseElement(Parser& p);

// Everything after the start tag's ">" up to and including the closing tag.
bool parseContent(Parser& p, XmlNode* node, uint64_t nameLength) {
    const char* const end = p.end;
    // The usual leaf, "<Name>text</Name>" without references: its text is
    // taken straight from the document.
    if (p.cur < end && *p.cur != '<') {
        const char* q = p.cur;
        while (q < end && *q != '<' && *q != '&') ++q;
        if (uint64_t(end - q) > nameLength + 2 && q[0] == '<' && q[1] == '/' && q[nameLength + 2] == '>' &&
            sameBytes(q + 2, node->name, nameLength)) {
            node->text = intern(p, p.cur, uint64_t(q - p.cur));
            p.cur = q + nameLength + 3;
            return true;
        }
    }
    uint32_t textStart = p.text.count;
    XmlNode** childTail = &node->firstChild;
    for (;;) {
        if (p.cur >= end) return false;
        if (*p.cur != '<') {
            // Character data up to the next tag (mostly the white space
            // between children), and whether it holds a reference.
            const char* lt = p.cur;
            bool references = false;
            while (lt < end && *lt != '<') references |= *lt++ == '&';
            if (lt >= end) return false;
            appendText(p, p.cur, uint64_t(lt - p.cur), references);
            p.cur = lt;
        } else if (end - p.cur >= 2 && p.cur[1] != '!' && p.cur[1] != '?' && p.cur[1] != '/') {
            // The usual case first: a child element.
            XmlNode* child = parseElement(p);
            if (!child) return false;
            *childTail = child;
            childTail = &child->next;
        } else if (startsWith(p, "<![CDATA[", 9)) {
            const char* body = p.cur + 9;
            if (!skipPast(p, body, "]]>", 3)) return false;
            appendText(p, body, uint64_t(p.cur - 3 - body), false);
        } else if (startsWith(p, "<!--", 4)) {
            if (!skipPast(p, p.cur + 4, "-->", 3)) return false;
        } else if (startsWith(p, "<?", 2)) {
            if (!skipPast(p, p.cur + 2, "?>", 2)) return false;
        } else if (startsWith(p, "</", 2)) {
            p.cur += 2;
            if (uint64_t(end - p.cur) < nameLength || !sameBytes(p.cur, node->name, nameLength)) return false;
            p.cur += nameLength;
            skipSpace(p);
            if (p.cur >= end || *p.cur != '>') return false;
            ++p.cur;
            uint32_t n = p.text.count - textStart;
            node->text = n ? intern(p, p.text.data + textStart, n) : "";
            p.text.count = textStart;
            return true;
        } else {
            XmlNode* child = parseElement(p);
            if (!child) return false;
            *childTail = child;
            childTail = &child->next;
        }
    }
}

XmlNode* parseElementAfterNesting(Parser& p) {
    if (p.cur >= p.end || *p.cur != '<') return nullptr;
    ++p.cur;
    const char* name = p.cur;
    uint64_t nameLength = scanName(p);
    if (nameLength == 0) return nullptr;

    XmlNode* node = p.arena->make<XmlNode>();
    *node = XmlNode{};
    node->name = intern(p, name, nameLength);
    XmlAttribute** attributeTail = &node->attributes;
    for (;;) {
        skipSpace(p);
        if (p.cur >= p.end) return nullptr;
        if (*p.cur == '>') {
            ++p.cur;
            return parseContent(p, node, nameLength) ? node : nullptr;
        }
        if (*p.cur == '/') {
            if (!startsWith(p, "/>", 2)) return nullptr;
            p.cur += 2;
            node->text = "";
            return node;
        }
        XmlAttribute* attribute = parseAttribute(p);
        if (!attribute) return nullptr;
        *attributeTail = attribute;
        attributeTail = &attribute->next;
    }
}

XmlNode* parseElement(Parser& p) {
    if (p.nesting >= kMaxNesting) return nullptr;
    ++p.nesting;
    XmlNode* node = parseElementAfterNesting(p);
    --p.nesting;
    return node;
}

// Skips the byte-order mark, declarations, comments and a document type;
// false when one of them does not end.
bool skipProlog(Parser& p) {
    if (startsWith(p, "\xEF\xBB\xBF", 3)) p.cur += 3;
    for (;;) {
        skipSpace(p);
        if (p.end - p.cur < 2) return true;
        if (startsWith(p, "<?", 2)) {
            if (!skipPast(p, p.cur + 2, "?>", 2)) return false;
        } else if (startsWith(p, "<!--", 4)) {
            if (!skipPast(p, p.cur + 4, "-->", 3)) return false;
        } else if (startsWith(p, "<!", 2)) {
            // A document type may hold an internal subset in brackets; its
            // declarations are passed over whole, and no entity is expanded.
            const char* close = static_cast<const char*>(std::memchr(p.cur, '>', uint64_t(p.end - p.cur)));
            const char* open = static_cast<const char*>(std::memchr(p.cur, '[', uint64_t(p.end - p.cur)));
            if (open && (!close || open < close)) {
                p.cur = open + 1;
                for (;;) {
                    if (!skipPast(p, p.cur, "]", 1)) return false;
                    skipSpace(p);
                    if (p.cur < p.end && *p.cur == '>') break;
                }
            }
            if (!skipPast(p, p.cur, ">", 1)) return false;
        } else {
            return true;
        }
    }
}

}  // namespace

XmlNode* parseXml(const char* text, uint64_t length, Arena* arena) {
    if (!text || !arena || length == 0 || length > kMaxLength) return nullptr;
    Parser p;
    p.cur = text;
    p.end = text + length;
    p.arena = arena;
    p.nesting = 0;
    p.interned = static_cast<InternSlot*>(arena->alloc(sizeof(InternSlot) * kInternSlots, alignof(InternSlot)));
    memset(p.interned, 0, sizeof(InternSlot) * kInternSlots);
    p.text.init(arena->allocator);
    XmlNode* root = skipProlog(p) ? parseElement(p) : nullptr;
    p.text.free();
    return root;
}

// Readers ask for many names that are not there: the first byte settles most.
XmlNode* XmlNode::child(const char* childName) const {
    for (XmlNode* c = firstChild; c; c = c->next)
        if (c->name[0] == childName[0] && xmlSameName(c->name, childName)) return c;
    return nullptr;
}

const char* XmlNode::attribute(const char* attributeName, const char* fallback) const {
    for (XmlAttribute* a = attributes; a; a = a->next)
        if (a->name[0] == attributeName[0] && xmlSameName(a->name, attributeName)) return a->value;
    return fallback;
}

const char* XmlNode::childText(const char* childName, const char* fallback) const {
    XmlNode* c = child(childName);
    return c ? c->text : fallback;
}

}  // namespace kv
