#include "core/model/SongIdText.h"

namespace kv {

namespace {

bool isDashAt(uint32_t position) { return position == 8 || position == 13 || position == 18 || position == 23; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void songIdText(const uint8_t id[16], char out[37]) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char* p = out;
    for (uint32_t j = 0; j < 16; ++j) {
        if (j == 4 || j == 6 || j == 8 || j == 10) *p++ = '-';
        *p++ = kDigits[id[j] >> 4];
        *p++ = kDigits[id[j] & 15];
    }
    *p = 0;
}

bool parseSongId(const char* text, uint8_t out[16]) {
    if (!text) return false;
    uint32_t length = 0;
    while (length <= kSongIdTextLength && text[length]) ++length;
    if (length != kSongIdTextLength) return false;
    uint32_t byte = 0;
    for (uint32_t i = 0; i < kSongIdTextLength;) {
        if (isDashAt(i)) {
            if (text[i] != '-') return false;
            ++i;
            continue;
        }
        int high = hexDigit(text[i]);
        int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out[byte++] = uint8_t(high << 4 | low);
        i += 2;
    }
    return true;
}

}  // namespace kv
