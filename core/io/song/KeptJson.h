#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

// A member or whole array element of the song file that this version does not
// understand, kept to be written back unchanged. Offsets point into the text.
struct KeptJsonEntry {
    uint8_t kind;  // section: 0 top level, 1 tracks ... 12 inserts, 13 and 14 controls
    uint8_t isElement;
    uint16_t zero;
    uint32_t id;
    uint32_t anchor;
    uint32_t keyOffset;
    uint32_t keyLength;
    uint32_t valueOffset;
    uint32_t valueLength;
    uint32_t labelOffset;
    uint32_t labelLength;
};
static_assert(sizeof(KeptJsonEntry) == 36);

struct KeptJson {
    Array<KeptJsonEntry> entries;
    Array<char> text;  // each text followed by a NUL

    void init(Allocator* allocator) {
        entries.init(allocator);
        text.init(allocator);
    }
    void free() {
        entries.free();
        text.free();
    }

    // Appends a text and a NUL to the kept texts; answers its offset.
    uint32_t addText(const char* source, uint32_t length);
    // Keeps a whole element (its source text) of a section.
    void addElement(uint8_t kind, uint32_t id, uint32_t anchor, const char* source, uint32_t length);
    // Whether a whole element of that kind and id is kept.
    bool hasElement(uint8_t kind, uint32_t id) const;
    // The text of an entry's value.
    const char* valueOf(const KeptJsonEntry& e) const { return text.data + e.valueOffset; }
};

}  // namespace kv
