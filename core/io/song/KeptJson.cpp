#include "core/io/song/KeptJson.h"

#include <cstring>

namespace kv {

uint32_t KeptJson::addText(const char* source, uint32_t length) {
    uint32_t at = text.count;
    text.grow(uint64_t(at) + length + 1);
    if (length) std::memcpy(text.data + at, source, length);
    text.data[at + length] = 0;
    text.count = at + length + 1;
    return at;
}

void KeptJson::addElement(uint8_t kind, uint32_t id, uint32_t anchor, const char* source, uint32_t length) {
    KeptJsonEntry e{};
    e.kind = kind;
    e.isElement = 1;
    e.id = id;
    e.anchor = anchor;
    e.valueLength = length;
    e.valueOffset = addText(source, length);
    entries.push(e);
}

bool KeptJson::hasElement(uint8_t kind, uint32_t id) const {
    for (const KeptJsonEntry& e : entries)
        if (e.isElement && e.kind == kind && e.id == id) return true;
    return false;
}

}  // namespace kv
