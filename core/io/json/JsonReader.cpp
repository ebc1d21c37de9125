#include <charconv>
#include <cmath>
#include <cstring>

#include "core/io/json/Json.h"
#include "core/io/json/JsonMembers.h"

namespace kv {

namespace {

// Byte classes of the reader: white space, and the characters a number token may hold.
enum : uint8_t { kSpace = 1, kNumber = 2 };

constexpr struct ByteClasses {
    uint8_t of[256] = {};
    constexpr ByteClasses() {
        of[uint8_t(' ')] = of[uint8_t('\t')] = of[uint8_t('\n')] = of[uint8_t('\r')] = kSpace;
        for (const char* c = "+-0123456789.eE"; *c; ++c) of[uint8_t(*c)] = kNumber;
    }
} kClasses;

inline bool isSpace(char c) { return kClasses.of[uint8_t(c)] == kSpace; }
inline bool isDigit(char c) { return uint8_t(c - '0') < 10; }

inline int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    uint8_t lower = uint8_t(c | 0x20);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// Four hexadecimal digits at p (the caller made sure they are there); -1 if any is not one.
inline int32_t hex4(const char* p) {
    int a = hexValue(p[0]), b = hexValue(p[1]), c = hexValue(p[2]), d = hexValue(p[3]);
    if ((a | b | c | d) < 0) return -1;
    return (a << 12) | (b << 8) | (c << 4) | d;
}

// First quotation mark or backslash in [p, end), or end. Eight bytes a step.
inline const char* findQuoteOrBackslash(const char* p, const char* end) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        uint64_t quote = word ^ (kOnes * '"');
        uint64_t slash = word ^ (kOnes * '\\');
        uint64_t hit = ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash);
        if (hit & kHigh) break;
        p += 8;
    }
    while (p < end && *p != '"' && *p != '\\') ++p;
    return p;
}

constexpr double kPowersOf10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Converts a whole number token exactly as strtod would, or answers false when
// strtod would not consume all of it. Short decimals take the exact
// double-arithmetic path; the rest goes through from_chars (correctly rounded
// like strtod), with its range errors mapped to strtod's infinity or zero.
bool parseNumber(const char* s, const char* e, double* out) {
    const char* p = s;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    uint64_t mantissa = 0;
    int digits = 0;          // significant digits held in mantissa
    bool dropped = false;    // non-zero digits beyond the 19 held
    int64_t scale = 0;       // power of ten applied to mantissa
    int64_t leading = 0;     // power of ten of the first significant digit, before the exponent
    bool any = false;
    for (; p < e && isDigit(*p); ++p) {
        any = true;
        int d = *p - '0';
        if (mantissa == 0 && d == 0 && digits == 0) continue;
        if (digits < 19) {
            mantissa = mantissa * 10 + d;
            ++digits;
        } else {
            ++scale;
            dropped |= d != 0;
        }
    }
    leading = digits + scale - 1;
    if (p < e && *p == '.') {
        ++p;
        for (; p < e && isDigit(*p); ++p) {
            any = true;
            int d = *p - '0';
            if (digits == 0 && d == 0) {
                --scale;
                --leading;
                continue;
            }
            if (digits < 19) {
                mantissa = mantissa * 10 + d;
                ++digits;
                --scale;
            } else {
                dropped |= d != 0;
            }
        }
    }
    if (!any) return false;
    int64_t exponent = 0;
    if (p < e && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p < e && (*p == '+' || *p == '-')) {
            negativeExponent = *p == '-';
            ++p;
        }
        if (p == e || !isDigit(*p)) return false;
        for (; p < e && isDigit(*p); ++p)
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        if (negativeExponent) exponent = -exponent;
    }
    if (p != e) return false;

    if (mantissa == 0) {
        *out = negative ? -0.0 : 0.0;
        return true;
    }
    int64_t power = scale + exponent;
    if (!dropped && mantissa <= (uint64_t(1) << 53) && power >= -22 && power <= 22) {
        double value = double(mantissa);
        value = power < 0 ? value / kPowersOf10[-power] : value * kPowersOf10[power];
        *out = negative ? -value : value;
        return true;
    }

    // from_chars takes no leading plus sign; the token is at most 63 bytes.
    const char* from = s[0] == '+' ? s + 1 : s;
    double value = 0;
    std::from_chars_result r = std::from_chars(from, e, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        value = leading + exponent > 0 ? HUGE_VAL : 0.0;
        if (negative) value = -value;
    } else if (r.ec != std::errc() || r.ptr != e) {
        return false;
    }
    *out = value;
    return true;
}

// Nodes and strings are carved from pieces of arena memory, so that most of
// them cost a pointer bump instead of a call.
constexpr uint64_t kPieceMax = 16384;
constexpr uint64_t kPieceMin = 256;

// Member names repeat from object to object (every note of a song has the
// same few), so a name met lately is shared rather than copied once more:
// a table of the last name seen in each slot, by a hash of its bytes.
constexpr uint32_t kNameSlotBits = 6;
constexpr uint32_t kSharedNameMax = 64;

struct NameSlot {
    const char* text;  // decoded, NUL-terminated, in the arena
    uint32_t length;
    uint64_t head, tail;  // see nameWords
};

// Two words that hold all the bytes of a name of up to 16 (its first and
// last eight, overlapping, or fewer zero-filled), so that most names compare
// in two steps; longer names compare in full.
inline void nameWords(const char* name, uint32_t length, uint64_t* head, uint64_t* tail) {
    *head = 0;
    *tail = 0;
    if (length >= 8) {
        std::memcpy(head, name, 8);
        std::memcpy(tail, name + length - 8, 8);
    } else {
        std::memcpy(head, name, length);
    }
}

inline uint32_t nameSlot(const char* name, uint32_t length) {
    if (length == 0) return 0;
    uint32_t key = uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[length / 2])) << 8 |
                   uint32_t(uint8_t(name[length - 1])) << 16 | length << 24;
    return (key * 0x9E3779B1u) >> (32 - kNameSlotBits);
}

struct JsonParser {
    const char* cur;
    const char* end;
    Arena* arena;
    int32_t nesting;
    char* piece;
    char* pieceEnd;
    NameSlot names[1u << kNameSlotBits];

    void skipSpace() {
        // Indentation comes in runs of spaces: pass them eight at a time.
        while (end - cur >= 8) {
            uint64_t word;
            std::memcpy(&word, cur, 8);
            if (word != 0x2020202020202020ull) break;
            cur += 8;
        }
        while (cur < end && isSpace(*cur)) ++cur;
    }

    bool literal(const char* word, uint32_t length) {
        if (uint64_t(end - cur) < length || std::memcmp(cur, word, length) != 0) return false;
        cur += length;
        return true;
    }

    void* take(uint64_t size, uint64_t align) {
        uintptr_t at = (reinterpret_cast<uintptr_t>(piece) + (align - 1)) & ~uintptr_t(align - 1);
        if (piece && at + size <= reinterpret_cast<uintptr_t>(pieceEnd)) {
            piece = reinterpret_cast<char*>(at + size);
            return reinterpret_cast<void*>(at);
        }
        return takeSlow(size, align);
    }

    void* takeSlow(uint64_t size, uint64_t align) {
        // A piece in proportion to the text left, so small texts take little.
        uint64_t left = uint64_t(end - cur);
        uint64_t pieceSize = left > kPieceMax / 8 ? kPieceMax : (left * 8 > kPieceMin ? left * 8 : kPieceMin);
        if (size + align > pieceSize / 4) return arena->alloc(size, align);
        piece = static_cast<char*>(arena->alloc(pieceSize, 8));
        pieceEnd = piece + pieceSize;
        return take(size, align);
    }

    JsonNode* newNode(uint8_t type) {
        auto* node = static_cast<JsonNode*>(take(sizeof(JsonNode), alignof(JsonNode)));
        std::memset(static_cast<void*>(node), 0, sizeof(JsonNode));
        node->type = type;
        return node;
    }

    const char* string();
    const char* memberName();
    const char* escapedString(const char* close);
    bool number(double* out);
    JsonNode* value();
};

// Decodes the string at cur (a quotation mark) into the arena; null on error.
const char* JsonParser::string() {
    const char* start = cur + 1;
    const char* p = findQuoteOrBackslash(start, end);
    if (p == end) return nullptr;
    if (*p == '"') {
        uint64_t length = uint64_t(p - start);
        char* text = static_cast<char*>(take(length + 1, 1));
        std::memcpy(text, start, length);
        text[length] = 0;
        cur = p + 1;
        return text;
    }
    // Escapes: find the closing quotation mark first, a backslash skipping the byte after it.
    while (p < end && *p == '\\') {
        if (end - p < 2) return nullptr;
        p = findQuoteOrBackslash(p + 2, end);
    }
    if (p == end) return nullptr;
    return escapedString(p);
}

// A member name at cur, decoded like any string, shared with the same name
// met lately when it has no escapes.
const char* JsonParser::memberName() {
    const char* start = cur + 1;
    const char* p = findQuoteOrBackslash(start, end);
    if (p == end || *p != '"' || uint64_t(p - start) > kSharedNameMax) return string();
    uint32_t length = uint32_t(p - start);
    NameSlot& slot = names[nameSlot(start, length)];
    cur = p + 1;
    uint64_t head, tail;
    nameWords(start, length, &head, &tail);
    if (slot.text && slot.length == length && slot.head == head && slot.tail == tail &&
        (length <= 16 || std::memcmp(slot.text, start, length) == 0))
        return slot.text;
    char* text = static_cast<char*>(take(length + 1, 1));
    std::memcpy(text, start, length);
    text[length] = 0;
    slot = {text, length, head, tail};
    return text;
}

const char* JsonParser::escapedString(const char* close) {
    const char* in = cur + 1;
    // No escape decodes to more bytes than it takes in the text.
    char* text = static_cast<char*>(take(uint64_t(close - in) + 4, 1));
    char* out = text;
    while (in < close) {
        const char* run = static_cast<const char*>(std::memchr(in, '\\', size_t(close - in)));
        if (!run) run = close;
        std::memcpy(out, in, size_t(run - in));
        out += run - in;
        in = run;
        if (in == close) break;
        char c = in[1];  // the closing quotation mark is never escaped, so in + 1 < close
        in += 2;
        switch (c) {
            case '"': *out++ = '"'; break;
            case '/': *out++ = '/'; break;
            case '\\': *out++ = '\\'; break;
            case 'b': *out++ = '\b'; break;
            case 'f': *out++ = '\f'; break;
            case 'n': *out++ = '\n'; break;
            case 'r': *out++ = '\r'; break;
            case 't': *out++ = '\t'; break;
            case 'u': {
                if (close - in < 4) return nullptr;
                int32_t cp = hex4(in);
                if (cp < 0) return nullptr;
                in += 4;
                // A high surrogate joins a following low one; unpaired halves stay as they are.
                if (cp >= 0xD800 && cp <= 0xDBFF && close - in >= 6 && in[0] == '\\' && in[1] == 'u') {
                    int32_t low = hex4(in + 2);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        cp = ((cp - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
                        in += 6;
                    }
                }
                out = utf8Append(out, uint32_t(cp));
                break;
            }
            default:
                return nullptr;
        }
    }
    *out = 0;
    cur = close + 1;
    return text;
}

// The number token at cur: the run of number characters (at most 63) must be
// one number as strtod reads it. Plain integers are read on the way.
bool JsonParser::number(double* out) {
    const char* p = cur;
    bool negative = p < end && *p == '-';
    if (negative) ++p;
    const char* digits = p;
    uint64_t value = 0;
    while (p < end && p - digits < 18 && isDigit(*p)) value = value * 10 + uint64_t(*p++ - '0');
    if (p > digits && (p == end || kClasses.of[uint8_t(*p)] != kNumber)) {
        double magnitude = double(value);  // below 10^18: one rounding, as strtod's
        *out = negative ? -magnitude : magnitude;
        cur = p;
        return true;
    }
    p = cur;
    const char* limit = end - cur > 64 ? cur + 64 : end;
    while (p < limit && kClasses.of[uint8_t(*p)] == kNumber) ++p;
    if (p == cur || p - cur > 63) return false;
    if (!parseNumber(cur, p, out)) return false;
    cur = p;
    return true;
}

JsonNode* JsonParser::value() {
    if (nesting++ > 255) return nullptr;
    skipSpace();
    if (cur == end) return nullptr;
    const char* start = cur;
    JsonNode* node;
    char c = *cur;
    if (c == '"') {
        node = newNode(kJsonString);
        node->string = string();
        if (!node->string) return nullptr;
    } else if (c == '{' || c == '[') {
        bool object = c == '{';
        char close = object ? '}' : ']';
        node = newNode(object ? kJsonObject : kJsonArray);
        ++cur;
        skipSpace();
        if (cur < end && *cur == close) {
            ++cur;
        } else {
            JsonNode** tail = &node->firstChild;
            for (;;) {
                const char* name = nullptr;
                if (object) {
                    skipSpace();
                    if (cur == end || *cur != '"') return nullptr;
                    name = memberName();
                    if (!name) return nullptr;
                    skipSpace();
                    if (cur == end || *cur != ':') return nullptr;
                    ++cur;
                }
                JsonNode* child = value();
                if (!child) return nullptr;
                child->name = name;
                *tail = child;
                tail = &child->next;
                ++node->count;
                skipSpace();
                if (cur == end) return nullptr;
                if (*cur == ',') {
                    ++cur;
                } else if (*cur == close) {
                    ++cur;
                    break;
                } else {
                    return nullptr;
                }
            }
        }
    } else if (literal("true", 4)) {
        node = newNode(kJsonBool);
        node->boolValue = 1;
    } else if (literal("false", 5)) {
        node = newNode(kJsonBool);
    } else if (literal("null", 4)) {
        node = newNode(kJsonNull);
    } else {
        double number;
        if (!this->number(&number)) return nullptr;
        node = newNode(kJsonNumber);
        node->number = number;
    }
    node->source = start;
    node->sourceLength = uint32_t(cur - start);
    --nesting;
    return node;
}

}  // namespace

char* utf8Append(char* out, uint32_t cp) {
    if (cp < 0x80) {
        *out++ = char(cp);
    } else if (cp < 0x800) {
        *out++ = char(0xC0 | (cp >> 6));
        *out++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = char(0xE0 | (cp >> 12));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    } else {
        *out++ = char(0xF0 | (cp >> 18));
        *out++ = char(0x80 | ((cp >> 12) & 0x3F));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    }
    return out;
}

JsonNode* jsonParse(const char* text, uint64_t length, Arena* arena) {
    // Spans are kept in 32 bits.
    if (!text || length > UINT32_MAX) return nullptr;
    JsonParser parser{text, text + length, arena, 0, nullptr, nullptr, {}};
    JsonNode* root = parser.value();
    if (!root) return nullptr;
    parser.skipSpace();
    if (parser.cur != parser.end) return nullptr;
    return root;
}

JsonNode* JsonNode::member(const char* memberName) {
    if (type != kJsonObject) return nullptr;
    for (JsonNode* child = firstChild; child; child = child->next) {
        if (std::strcmp(child->name, memberName) == 0) {
            child->read = 1;
            return child;
        }
    }
    return nullptr;
}

double JsonNode::numberOr(const char* memberName, double fallback) { return jsonNumberOr(member(memberName), fallback); }

int64_t JsonNode::integerOr(const char* memberName, int64_t fallback) {
    return jsonIntegerOr(member(memberName), fallback);
}

bool JsonNode::booleanOr(const char* memberName, bool fallback) { return jsonBooleanOr(member(memberName), fallback); }

const char* JsonNode::stringOr(const char* memberName, const char* fallback) {
    return jsonStringOr(member(memberName), fallback);
}

}  // namespace kv
