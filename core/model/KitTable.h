#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

// One sample kit or sampled instrument a song plays, by song-wide id. The
// loaded kit lives in the audio engine; the song keeps only where it comes from.
struct KitRef {
    int32_t id;  // a Document record id; 0 never names an entry
    uint8_t instrument;  // 1 a melodic instrument, 0 a drum kit
    uint8_t reserved[3];
    char name[64];
    char source[512];  // a kit path or "sound:" and a Sound Library id
};
static_assert(sizeof(KitRef) == 584);

// The song's kits in the order they were added; nothing is ever removed.
struct KitTable {
    Array<KitRef> entries;

    void init(Allocator* allocator);
    void free();

    // The id of the entry with this source, else a new entry {id, flag, name,
    // source} and the given id; 0 for a null or empty source or id 0. An
    // absent or empty name becomes "Kit" ("Instrument" for an instrument).
    // Texts longer than their fields are cut without splitting a character.
    int32_t add(const char* source, const char* name, int32_t id, uint8_t instrument);
    // The first entry whose source is exactly this text; 0 when none.
    int32_t idOf(const char* source) const;
    // The entry with this id; null for 0 or an unknown id.
    const KitRef* byId(int32_t id) const;
    // Replaces the source and/or the name where the text is non-empty; false
    // only when no entry has the id.
    bool rename(int32_t id, const char* source, const char* name);
    // Adds a peer's entry unless its id is already known (that entry stays as
    // it is); false when the record has id 0 or no source.
    bool merge(const KitRef& received);
};

}  // namespace kv
