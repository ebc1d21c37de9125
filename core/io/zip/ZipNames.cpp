#include "core/io/zip/ZipNames.h"

#include <algorithm>
#include <cstring>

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

}  // namespace

bool zipSortNames(const ZipName* names, uint32_t count, uint32_t* order) {
    for (uint32_t i = 0; i < count; ++i) order[i] = i;
    std::sort(order, order + count, [names](uint32_t a, uint32_t b) { return nameLess(names[a], names[b]); });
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

}  // namespace kv
