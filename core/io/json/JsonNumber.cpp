#include "core/io/json/JsonNumber.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kv {

namespace {

// Significant decimal digits of a positive value and the power of ten of the first.
struct Decimal {
    char digits[24];
    int count;
    int exponent;
};

// Reads the digits and exponent of to_chars' scientific text ("d.ddde+XX").
void readScientific(const char* text, const char* end, Decimal* d) {
    d->count = 0;
    const char* p = text;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') d->digits[d->count++] = *p;
    ++p;  // 'e'
    bool negative = *p == '-';
    ++p;
    int exponent = 0;
    for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
    d->exponent = negative ? -exponent : exponent;
}

// The digit count and exponent alone of to_chars' scientific text, read
// from its end: the exponent takes at most five bytes there.
void scientificShape(const char* text, const char* end, int* count, int* exponent) {
    const char* e = end - 1;
    while (*e != 'e') --e;
    *count = e - text > 1 ? int(e - text) - 1 : 1;  // "d" or "d.ddd"
    bool negative = e[1] == '-';
    int value = 0;
    for (const char* p = e + 2; p < end; ++p) value = value * 10 + (*p - '0');
    *exponent = negative ? -value : value;
}

uint32_t digitCount(uint64_t value) {
    uint32_t count = 1;
    for (;;) {
        if (value < 10) return count;
        if (value < 100) return count + 1;
        if (value < 1000) return count + 2;
        if (value < 10000) return count + 3;
        value /= 10000;
        count += 4;
    }
}

// Two digits a step, written from the last one backwards.
uint32_t writeUnsigned(uint64_t value, char* out) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    uint32_t length = digitCount(value);
    char* p = out + length;
    while (value >= 100) {
        uint32_t pair = uint32_t(value % 100) * 2;
        value /= 100;
        p -= 2;
        p[0] = kPairs[pair];
        p[1] = kPairs[pair + 1];
    }
    if (value >= 10) {
        p[-2] = kPairs[value * 2];
        p[-1] = kPairs[value * 2 + 1];
    } else {
        p[-1] = char('0' + value);
    }
    return length;
}

// Places the digits as "%f" would with just enough decimals for all of them.
char* composeFixed(const Decimal& d, char* out) {
    if (d.exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = -1; i > d.exponent; --i) *out++ = '0';
        std::memcpy(out, d.digits, size_t(d.count));
        return out + d.count;
    }
    int whole = d.exponent + 1;
    if (d.count <= whole) {
        std::memcpy(out, d.digits, size_t(d.count));
        out += d.count;
        for (int i = d.count; i < whole; ++i) *out++ = '0';
        return out;
    }
    std::memcpy(out, d.digits, size_t(whole));
    out += whole;
    *out++ = '.';
    std::memcpy(out, d.digits + whole, size_t(d.count - whole));
    return out + (d.count - whole);
}

// "%g" with precision `precision` over digits already rounded to it and
// stripped of trailing zeros: fixed form when -4 <= exponent < precision,
// else the C runtime's exponent form (sign, at least two digits).
char* composeGeneral(const Decimal& d, int precision, char* out) {
    if (d.exponent >= -4 && d.exponent < precision) return composeFixed(d, out);
    *out++ = d.digits[0];
    if (d.count > 1) {
        *out++ = '.';
        std::memcpy(out, d.digits + 1, size_t(d.count - 1));
        out += d.count - 1;
    }
    *out++ = 'e';
    int exponent = d.exponent;
    *out++ = exponent < 0 ? '-' : '+';
    if (exponent < 0) exponent = -exponent;
    if (exponent < 10) *out++ = '0';
    return out + writeUnsigned(uint64_t(exponent), out);
}

bool readsBackAs(const char* text, const char* end, double value) {
    double back = 0;
    std::from_chars_result r = std::from_chars(text, end, back);
    return r.ec == std::errc() && back == value;
}

void trimZeros(Decimal* d, int keep) {
    while (d->count > keep && d->count > 1 && d->digits[d->count - 1] == '0') --d->count;
}

// The search itself, one precision after another, for values where the
// shortest digits may differ from the correctly rounded ones (powers of two,
// whose lower neighbour is nearer than the upper one).
char* formatBySearch(double a, bool fixed, const Decimal& shortest, char* out) {
    char text[64];
    if (fixed) {
        // Decimals down to 1e-5 need up to 21 places for 17 significant digits.
        int p = shortest.count - 1 - shortest.exponent;
        if (p < 0) p = 0;
        for (;; ++p) {
            std::to_chars_result r = std::to_chars(text, text + sizeof text, a, std::chars_format::fixed, p);
            if (p >= 21 || readsBackAs(text, r.ptr, a)) {
                std::memcpy(out, text, size_t(r.ptr - text));
                return out + (r.ptr - text);
            }
        }
    }
    for (int precision = shortest.count;; ++precision) {
        std::to_chars_result r =
            std::to_chars(text, text + sizeof text, a, std::chars_format::scientific, precision - 1);
        if (precision >= 17 || readsBackAs(text, r.ptr, a)) {
            Decimal d;
            readScientific(text, r.ptr, &d);
            bool fixedForm = d.exponent >= -4 && d.exponent < precision;
            trimZeros(&d, fixedForm ? d.exponent + 1 : 1);
            return composeGeneral(d, precision, out);
        }
    }
}

}  // namespace

uint32_t formatJsonInteger(int64_t value, char* out) {
    if (value < 0) {
        out[0] = '-';
        return 1 + writeUnsigned(0 - uint64_t(value), out + 1);
    }
    return writeUnsigned(uint64_t(value), out);
}

uint32_t formatJsonNumber(double x, char* out) {
    if (!std::isfinite(x) || x == 0) {
        out[0] = '0';
        return 1;
    }
    double a = std::fabs(x);
    bool fixed = a >= 1e-5 && a < 1e15;
    if (fixed && x == double(int64_t(x))) return formatJsonInteger(int64_t(x), out);

    char* p = out;
    if (x < 0) *p++ = '-';
    uint64_t bits;
    std::memcpy(&bits, &a, 8);
    // The shortest digits that read back; the printf search can need no fewer.
    // Where the value's neighbours are equally far, rounding the value to that
    // many digits gives those same digits, so they are the search's answer.
    // A power of two has a nearer lower neighbour: there the search decides.
    bool powerOfTwo = (bits & ((uint64_t(1) << 52) - 1)) == 0;
    if (fixed && !powerOfTwo) {
        // The shortest fixed text is those digits placed as "%f" places them.
        std::to_chars_result r = std::to_chars(p, p + kJsonNumberMax - 1, a, std::chars_format::fixed);
        return uint32_t(r.ptr - out);
    }
    char text[64];
    std::to_chars_result r = std::to_chars(text, text + sizeof text, a, std::chars_format::scientific);
    int count, exponent;
    scientificShape(text, r.ptr, &count, &exponent);
    if (!powerOfTwo && (exponent < -4 || exponent >= count)) {
        // "%g" keeps the exponent form, which is the shortest text as it stands.
        std::memcpy(p, text, size_t(r.ptr - text));
        p += r.ptr - text;
        return uint32_t(p - out);
    }
    Decimal d;
    readScientific(text, r.ptr, &d);
    p = powerOfTwo ? formatBySearch(a, fixed, d, p) : composeGeneral(d, d.count, p);
    return uint32_t(p - out);
}

}  // namespace kv
