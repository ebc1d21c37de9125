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

struct InternSlot {
    const char* text;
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

void skipSpace(Parser& p) {
    while (p.cur < p.end && isSpace(*p.cur)) ++p.cur;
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

// Length and the first and last four bytes: cheap, and enough to spread the
// names and numbers of a document; equal hashes are compared in full anyway.
uint32_t hashOf(const char* s, uint64_t n) {
    uint32_t a, b;
    if (n >= 4) {
        a = load32(s);
        b = load32(s + n - 4);
    } else {
        a = n ? uint8_t(s[0]) | uint32_t(uint8_t(s[n / 2])) << 8 | uint32_t(uint8_t(s[n - 1])) << 16 : 0;
        b = 0;
    }
    uint32_t h = (a * 0x9E3779B1u) ^ (b * 0x85EBCA77u) ^ uint32_t(n);
    return h ^ (h >> 15);
}

uint64_t scanName(Parser& p) {
    const char* start = p.cur;
    while (p.cur < p.end && !kNameEnds.table[uint8_t(*p.cur)]) ++p.cur;
    return uint64_t(p.cur - start);
}

char* copyText(Parser& p, const char* from, uint64_t n) {
    char* out = static_cast<char*>(p.arena->alloc(n + 1, 1));
    memcpy(out, from, n);
    out[n] = 0;
    return out;
}

bool sameBytes(const char* a, const char* b, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// A shared copy of from[0, n) whose hash is given.
const char* internHashed(Parser& p, const char* from, uint64_t n, uint32_t hash) {
    if (n > kInternLongest) return copyText(p, from, n);
    for (uint32_t i = 0; i < kInternProbes; ++i) {
        InternSlot& slot = p.interned[(hash + i) & (kInternSlots - 1)];
        if (!slot.text) {
            slot.text = copyText(p, from, n);
            slot.length = uint32_t(n);
            slot.hash = hash;
            return slot.text;
        }
        if (slot.hash == hash && slot.length == n && sameBytes(slot.text, from, n)) return slot.text;
    }
    return copyText(p, from, n);
}

const char* intern(Parser& p, const char* from, uint64_t n) {
    if (n > kInternLongest) return copyText(p, from, n);
    return internHashed(p, from, n, hashOf(from, n));
}

// Most runs are short and hold no reference at all.
bool hasAmpersand(const char* s, uint64_t n) {
    if (n > 64) return memchr(s, '&', n) != nullptr;
    for (uint64_t i = 0; i < n; ++i)
        if (s[i] == '&') return true;
    return false;
}

void appendText(Parser& p, const char* from, uint64_t n, bool decode) {
    if (n == 0) return;
    p.text.grow(uint64_t(p.text.count) + n);
    char* at = p.text.data + p.text.count;
    if (decode && hasAmpersand(from, n)) {
        n = decodeEntities(from, n, at);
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
    char quote = *p.cur++;
    const char* close = static_cast<const char*>(memchr(p.cur, quote, uint64_t(p.end - p.cur)));
    if (!close) return nullptr;

    XmlAttribute* attribute = p.arena->make<XmlAttribute>();
    *attribute = XmlAttribute{};
    attribute->name = intern(p, name, nameLength);
    uint64_t raw = uint64_t(close - p.cur);
    char* value = static_cast<char*>(p.arena->alloc(raw + 1, 1));
    value[decodeEntities(p.cur, raw, value)] = 0;
    attribute->value = value;
    p.cur = close + 1;
    return attribute;
}

XmlNode* parseElement(Parser& p);

// Everything after the start tag's ">" up to and including the closing tag.
bool parseContent(Parser& p, XmlNode* node, uint64_t nameLength) {
    // The usual leaf, "<Name>text</Name>" without references: its text is
    // taken straight from the document.
    if (p.cur < p.end && *p.cur != '<') {
        const char* q = p.cur;
        while (q < p.end && *q != '<' && *q != '&') ++q;
        if (uint64_t(p.end - q) > nameLength + 2 && q[0] == '<' && q[1] == '/' && q[nameLength + 2] == '>' &&
            sameBytes(q + 2, node->name, nameLength)) {
            node->text = intern(p, p.cur, uint64_t(q - p.cur));
            p.cur = q + nameLength + 3;
            return true;
        }
    }
    uint32_t textStart = p.text.count;
    XmlNode** childTail = &node->firstChild;
    for (;;) {
        if (p.cur >= p.end) return false;
        if (*p.cur != '<') {
            const char* lt = static_cast<const char*>(memchr(p.cur, '<', uint64_t(p.end - p.cur)));
            if (!lt) return false;
            appendText(p, p.cur, uint64_t(lt - p.cur), true);
            p.cur = lt;
        } else if (p.end - p.cur >= 2 && p.cur[1] != '!' && p.cur[1] != '?' && p.cur[1] != '/') {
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
            if (!startsWith(p, node->name, nameLength)) return false;
            p.cur += nameLength;
            skipSpace(p);
            if (p.cur >= p.end || *p.cur != '>') return false;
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
        if (c->name[0] == childName[0] && strcmp(c->name, childName) == 0) return c;
    return nullptr;
}

const char* XmlNode::attribute(const char* attributeName, const char* fallback) const {
    for (XmlAttribute* a = attributes; a; a = a->next)
        if (a->name[0] == attributeName[0] && strcmp(a->name, attributeName) == 0) return a->value;
    return fallback;
}

const char* XmlNode::childText(const char* childName, const char* fallback) const {
    XmlNode* c = child(childName);
    return c ? c->text : fallback;
}

}  // namespace kv
