#pragma once

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

enum FormatKind : uint8_t {
    kFormatText = 0,
    kFormatSigned = 1,
    kFormatUnsigned = 2,
    kFormatReal = 3,      // with `precision` digits, the language's decimal separator
    kFormatGrouped = 4,   // signed integer with the language's digit grouping
};

// One named value for a "{name}" placeholder. Any other kind counts as text.
struct FormatArg {
    const char* name;  // without braces; null is never matched
    uint8_t kind;
    uint8_t precision;
    const char* text;  // null counts as empty
    int64_t signedValue;
    uint64_t unsignedValue;
    double realValue;
};

constexpr FormatArg argText(const char* name, const char* text) {
    return {name, kFormatText, 0, text, 0, 0, 0.0};
}
constexpr FormatArg argInt(const char* name, int64_t value) {
    return {name, kFormatSigned, 0, nullptr, value, 0, 0.0};
}
constexpr FormatArg argUnsigned(const char* name, uint64_t value) {
    return {name, kFormatUnsigned, 0, nullptr, 0, value, 0.0};
}
constexpr FormatArg argReal(const char* name, double value, uint8_t precision) {
    return {name, kFormatReal, precision, nullptr, 0, 0, value};
}
constexpr FormatArg argGrouped(const char* name, int64_t value) {
    return {name, kFormatGrouped, 0, nullptr, value, 0, 0.0};
}

// Where an expansion goes: appended to `array` when set, else into
// buffer[0..size). `length` counts every byte, written or not.
struct TextSink {
    Array<char>* array;
    char* buffer;
    uint32_t size;
    uint64_t length;

    void put(const char* bytes, uint64_t n);
};

// Bytes of the placeholder that opens at text[0] ("{", a name without spaces
// or braces, "}"); 0 when text[0] does not open one.
uint32_t placeholderLength(const char* text);

// Fills "{name}" placeholders; "{{" and "}}" give single braces; a placeholder
// without a matching argument stays as written. Writes no NUL.
void formatPlaceholders(TextSink* sink, const char* templ, const FormatArg* args, uint32_t count);

// Appends the expansion to the array (no NUL).
void formatToText(Array<char>* out, const char* templ, const FormatArg* args, uint32_t count);

// An integer with the current language's digit grouping (1,234,567 / 1.234.567).
// Writes it NUL-terminated (cut at a character boundary) when buffer and size
// are given; answers the full length.
uint32_t formatGrouped(char* buffer, uint32_t size, int64_t value);

}  // namespace kv
