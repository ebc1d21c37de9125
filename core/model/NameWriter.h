#pragma once

#include <cstdint>
#include <cstring>

#include "core/l10n/TextCut.h"

namespace kv {

// Appends pieces of a name into a caller's buffer of `size` bytes, always
// NUL-terminated. A piece that does not fit is cut at a UTF-8 character
// boundary and nothing after it is written, so the buffer never ends in half
// a sign such as "♭". A null buffer or size 0 writes nothing.
struct NameWriter {
    char* out = nullptr;
    uint32_t size = 0;
    uint32_t length = 0;
    bool cut = false;

    NameWriter(char* buffer, uint32_t bufferSize) : out(buffer), size(buffer ? bufferSize : 0) {
        if (size) out[0] = 0;
    }

    void append(const char* text, uint32_t n) {
        if (cut || size == 0 || n == 0) {
            if (n) cut = true;
            return;
        }
        uint32_t room = size - 1 - length;
        if (n > room) {
            n = utf8CutLength(text, room);
            cut = true;
        }
        std::memcpy(out + length, text, n);
        length += n;
        out[length] = 0;
    }

    void append(const char* text) {
        if (text) append(text, static_cast<uint32_t>(std::strlen(text)));
    }

    void appendByte(char c) { append(&c, 1); }
};

}  // namespace kv
