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

// Fonts a song holds at most, and what their font files may take together.
constexpr uint32_t kMaxSongFonts = 8;
constexpr uint64_t kMaxSongFontFile = 8ull << 20;
constexpr uint64_t kMaxSongFontFiles = 12ull << 20;

// Keeps a font (the bytes are copied) and answers its id, 0 when refused: no
// glyph data, a full pool, or a wanted id already taken. Glyph data the pool
// already holds answers that font's id (giving it the offered font file when
// it has none). A font file is kept when it is 1 byte to 8 MiB and the pool's
// files stay within 12 MiB. Id 0 takes the pool's next id.
uint32_t addSongFont(FontPool* pool, const char* family, const uint8_t* fontFile, uint32_t fontFileSize,
                     const uint8_t* glyphs, uint32_t glyphSize, uint32_t id);

namespace MediaSources {
SongFont* byId(FontPool* pool, uint32_t id);
const SongFont* byId(const FontPool* pool, uint32_t id);
}  // namespace MediaSources

}  // namespace kv
