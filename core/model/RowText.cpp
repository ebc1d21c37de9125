#include "core/model/RowText.h"

#include <cstring>

#include "core/l10n/TextCut.h"

namespace kv {

uint32_t rowTextCut(const char* text, uint64_t length, uint32_t width) {
    if (!text || width == 0) return 0;
    if (length < width) return static_cast<uint32_t>(length);
    return utf8CutLength(text, width - 1);
}

void setRowText(char* field, uint32_t width, const char* text, uint64_t length) {
    std::memset(field, 0, width);
    uint32_t kept = rowTextCut(text, length, width);
    if (kept) std::memcpy(field, text, kept);
}

void setRowText(char* field, uint32_t width, const char* text) {
    setRowText(field, width, text, text ? std::strlen(text) : 0);
}

uint32_t rowTextLength(const char* field, uint32_t width) {
    const void* end = std::memchr(field, 0, width);
    return end ? static_cast<uint32_t>(static_cast<const char*>(end) - field) : width;
}

bool isRowTextTerminated(const char* field, uint32_t width) { return std::memchr(field, 0, width) != nullptr; }

bool isRowTextZeroFilled(const char* field, uint32_t width) {
    uint32_t n = rowTextLength(field, width);
    if (n == width) return false;
    return isAllZero(field + n, width - n);
}

bool isAllZero(const void* bytes, uint64_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (uint64_t i = 0; i < length; ++i)
        if (p[i]) return false;
    return true;
}

}  // namespace kv
