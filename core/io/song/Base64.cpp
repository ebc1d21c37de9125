#include "core/io/song/Base64.h"

#include <cstring>

namespace kv {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int32_t valueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

void base64Encode(const uint8_t* bytes, uint64_t length, Array<char>* out) {
    char group[4];
    for (uint64_t i = 0; i < length; i += 3) {
        uint32_t rest = length - i >= 3 ? 3 : uint32_t(length - i);
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (rest > 1) v |= uint32_t(bytes[i + 1]) << 8;
        if (rest > 2) v |= bytes[i + 2];
        group[0] = kAlphabet[(v >> 18) & 63];
        group[1] = kAlphabet[(v >> 12) & 63];
        group[2] = rest > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        group[3] = rest > 2 ? kAlphabet[v & 63] : '=';
        for (char c : group) out->push(c);
    }
}

int64_t base64Decode(const char* text, uint8_t* out, uint64_t capacity) {
    if (!text) return -1;
    uint64_t length = std::strlen(text);
    if (length % 4) return -1;
    uint64_t written = 0;
    for (uint64_t i = 0; i < length; i += 4) {
        int32_t a = valueOf(text[i]), b = valueOf(text[i + 1]);
        int32_t c = valueOf(text[i + 2]), d = valueOf(text[i + 3]);
        if (a < 0 || b < 0 || (c < 0 && text[i + 2] != '=') || (d < 0 && text[i + 3] != '=')) return -1;
        // A third "=" ends the group at one byte whatever follows it.
        uint32_t count = text[i + 2] == '=' ? 1 : text[i + 3] == '=' ? 2 : 3;
        uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c < 0 ? 0 : c) << 6 | uint32_t(d < 0 ? 0 : d);
        if (capacity - written < count) return -1;
        out[written++] = uint8_t(v >> 16);
        if (count > 1) out[written++] = uint8_t(v >> 8);
        if (count > 2) out[written++] = uint8_t(v);
    }
    return int64_t(written);
}

}  // namespace kv
