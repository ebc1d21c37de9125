#include "core/model/SoundRecords.h"

#include <cstring>

#include "core/model/RowText.h"

namespace kv {

bool Master::isValid(const Master& m) {
    return m.id == 1 && m.volume <= 127 && isAllZero(m.reserved, sizeof m.reserved);
}

void Bus::setName(Bus& bus, const char* text) {
    std::memset(bus.name, 0, sizeof bus.name);
    if (!text) return;
    size_t n = std::strlen(text);
    if (n >= sizeof bus.name) {
        n = sizeof bus.name - 1;
        while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(bus.name, text, n);
}

}  // namespace kv
