#include "core/model/Components.h"

#include <cstring>

namespace kv {

void EntitySnapshot::clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

void Chord::setName(const char* text) {
    std::memset(name, 0, sizeof name);
    if (!text) return;
    constexpr size_t kMax = kNameBytes - 1;
    size_t n = strnlen(text, kMax + 1);
    if (n > kMax) {
        // Step back over continuation bytes so no character is cut in half.
        n = kMax;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80) --n;
    }
    std::memcpy(name, text, n);
}

}  // namespace kv
