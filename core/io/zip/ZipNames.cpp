#include "core/io/zip/ZipNames.h"

#include <algorithm>
#include <cstring>

#include "core/io/json/Json.h"
#include "core/io/zip/ZipFormat.h"

namespace kv {

namespace {

bool nameLess(const ZipName& a, const ZipName& b) {
    uint32_t n = a.length < b.length ? a.length : b.length;
    int c = n ? std::memcmp(a.bytes, b.bytes, n) : 0;
    return c != 0 ? c < 0 : a.length < b.length;
}

bool sameName(const ZipName& a, const ZipName& b) {
    return a.length == b.length && (a.length == 0 || std::memcmp(a.bytes, b.bytes, a.length) == 0);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Code page 437, bytes 0x80 to 0xFF; the bytes below are ASCII.
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
    0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310,
    0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0};

}  // namespace

bool zipSortNames(const ZipName* names, uint32_t count, uint32_t* order) {
    for (uint32_t i = 0; i < count; ++i) order[i] = i;
    // Equal names stay in index order, so the first of them leads its run.
    std::sort(order, order + count, [names](uint32_t a, uint32_t b) {
        if (nameLess(names[a], names[b])) return true;
        return !nameLess(names[b], names[a]) && a < b;
    });
    for (uint32_t i = 1; i < count; ++i)
        if (sameName(names[order[i - 1]], names[order[i]])) return false;
    return true;
}

int64_t zipFindSorted(const ZipName* names, const uint32_t* order, uint32_t count, const char* name,
                      uint32_t length) {
    ZipName wanted{name, length};
    uint32_t low = 0, high = count;
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        const ZipName& here = names[order[mid]];
        if (nameLess(here, wanted)) {
            low = mid + 1;
        } else if (nameLess(wanted, here)) {
            high = mid;
        } else {
            return order[mid];
        }
    }
    return -1;
}

bool isSafeEntryName(const char* name, uint32_t length) {
    if (!name || length == 0 || name[0] == '/') return false;
    if (length >= 2 && name[1] == ':') return false;  // a drive letter elsewhere
    uint32_t start = 0;
    for (uint32_t i = 0; i <= length; ++i) {
        if (i < length) {
            unsigned char c = static_cast<unsigned char>(name[i]);
            if (c < 0x20 || c == 0x7f || c == '\\') return false;
            if (c != '/') continue;
        }
        uint32_t n = i - start;
        bool trailingSlash = i == length && n == 0;
        if (!trailingSlash) {
            if (n == 0) return false;
            if (name[start] == '.' && (n == 1 || (n == 2 && name[start + 1] == '.'))) return false;
        }
        start = i + 1;
    }
    return true;
}

bool zipNamesEqualIgnoringCase(const char* a, const char* b, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool isUtf8Text(const char* bytes, uint32_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    uint32_t i = 0;
    while (i < length) {
        uint32_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        uint32_t n, cp, least;
        if ((b & 0xE0) == 0xC0) {
            n = 1, cp = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            n = 2, cp = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            n = 3, cp = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (length - i - 1 < n) return false;
        for (uint32_t k = 1; k <= n; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

int64_t zipNameToUtf8(const char* bytes, uint32_t length, uint16_t flags, char* out, uint32_t room) {
    if (!out || room == 0 || (length && !bytes) || std::memchr(bytes, 0, length)) return -1;
    if (flags & kZipFlagUtf8) {
        if (length >= room || !isUtf8Text(bytes, length)) return -1;
        std::memcpy(out, bytes, length);
        out[length] = 0;
        return length;
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < length; ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        char one[4];
        uint32_t size = b < 0x80 ? 1 : uint32_t(utf8Append(one, kCp437High[b - 0x80]) - one);
        if (b < 0x80) one[0] = char(b);
        if (n + size >= room) return -1;
        std::memcpy(out + n, one, size);
        n += size;
    }
    out[n] = 0;
    return n;
}

}  // namespace kv
