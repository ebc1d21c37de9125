#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

// One font a song carries for its score.
struct SongFont {
    uint32_t id;
    uint32_t fontFileSize;
    uint32_t glyphDataSize;
    uint8_t registrySlot;  // drawing slot 1..16, 0 when not registered
    uint64_t hash;
    char family[64];
    uint8_t* fontFile;
    uint8_t* glyphData;
};

// The song's fonts, in the order they were added, with its own ids from 1.
struct FontPool {
    Allocator* allocator;
    Array<SongFont*> items;
    uint32_t nextId;
};

void initSongFonts(FontPool* pool, Allocator* allocator);
// Frees every font and empties the pool; freeSongFonts also frees the list's storage.
void clearSongFonts(FontPool* pool);
void freeSongFonts(FontPool* pool);

}  // namespace kv
