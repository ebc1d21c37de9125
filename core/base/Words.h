#pragma once

#include <cstdint>

namespace kv {

// Steps through the words of a text separated by spaces: each call finds the
// next word at *cursor, moves the cursor past it and answers false at the end.
inline bool nextWord(const char** cursor, const char** word, uint32_t* length) {
    const char* p = *cursor;
    while (*p == ' ') ++p;
    if (!*p) {
        *cursor = p;
        return false;
    }
    const char* start = p;
    while (*p && *p != ' ') ++p;
    *word = start;
    *length = uint32_t(p - start);
    *cursor = p;
    return true;
}

}  // namespace kv
