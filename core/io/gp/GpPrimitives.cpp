#include <cstring>

#include "core/io/gp/GpReader.h"

namespace kv {

namespace {

const uint8_t* take(GuitarProReader* r, uint64_t n) {
    if (!r->ok || uint64_t(r->end - r->cursor) < n) {
        r->ok = 0;
        r->cursor = r->end;
        return nullptr;
    }
    const uint8_t* p = r->cursor;
    r->cursor += n;
    return p;
}

void keepText(const uint8_t* bytes, uint32_t n, char* out, uint32_t size, uint32_t maxChars) {
    if (!out || size == 0) return;
    if (n > maxChars) n = maxChars;
    if (n > size - 1) n = size - 1;
    if (bytes) std::memcpy(out, bytes, n);
    out[bytes ? n : 0] = 0;
    // A NUL inside the field ends the text.
    latin1ToUtf8(out, size);
}

}  // namespace

int32_t guitarProVersion(const char* text, uint32_t length) {
    struct Version {
        const char* text;
        int32_t version;
    };
    static const Version kVersions[] = {{"v3.00", 300}, {"v4.00", 400}, {"v4.06", 406},
                                        {"L4.06", 406}, {"v5.00", 500}, {"v5.10", 510}};
    if (length != 5) return 0;
    for (const Version& v : kVersions)
        if (!std::memcmp(text, v.text, 5)) return v.version;
    return 0;
}

uint8_t gpByte(GuitarProReader* r) {
    const uint8_t* p = take(r, 1);
    return p ? p[0] : 0;
}

int8_t gpSignedByte(GuitarProReader* r) { return int8_t(gpByte(r)); }

int16_t gpShort(GuitarProReader* r) {
    const uint8_t* p = take(r, 2);
    return p ? int16_t(uint16_t(p[0] | (p[1] << 8))) : 0;
}

int32_t gpInt(GuitarProReader* r) {
    const uint8_t* p = take(r, 4);
    return p ? int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24) : 0;
}

void gpSkip(GuitarProReader* r, uint64_t n) { take(r, n); }

void gpFixedText(GuitarProReader* r, uint32_t width, char* out, uint32_t size, uint32_t maxChars) {
    const uint8_t n = gpByte(r);
    const uint8_t* field = take(r, width);
    keepText(field, n < width ? n : width, out, size, maxChars);
}

void gpIntText(GuitarProReader* r, char* out, uint32_t size, uint32_t maxChars) {
    const int32_t s = gpInt(r);
    if (s < 1 || !r->ok) {
        keepText(nullptr, 0, out, size, maxChars);
        return;
    }
    const uint8_t n = gpByte(r);
    const uint8_t* field = take(r, uint64_t(s) - 1);
    const uint32_t length = uint32_t(s) - 1;
    keepText(field, n < length ? n : length, out, size, maxChars);
}

void gpSkipIntText(GuitarProReader* r) { gpIntText(r, nullptr, 0, 0); }

}  // namespace kv
