#include "core/ui/score/SongFonts.h"

#include <cstring>

#include "core/base/Hash.h"
#include "core/model/RowText.h"

namespace kv {

void initSongFonts(FontPool* pool, Allocator* allocator) {
    pool->allocator = allocatorOrDefault(allocator);
    pool->items.init(pool->allocator);
    pool->nextId = 1;
}

void clearSongFonts(FontPool* pool) {
    Allocator* a = allocatorOrDefault(pool->allocator);
    for (SongFont* f : pool->items) {
        if (f->fontFile) a->free(a->user, f->fontFile, f->fontFileSize);
        if (f->glyphData) a->free(a->user, f->glyphData, f->glyphDataSize);
        a->free(a->user, f, sizeof *f);
    }
    pool->items.clear();
}

void freeSongFonts(FontPool* pool) {
    clearSongFonts(pool);
    pool->items.free();
}

namespace {

uint8_t* copyBytes(Allocator* a, const uint8_t* bytes, uint32_t size) {
    return static_cast<uint8_t*>(allocCopy(a, bytes, size, 16));
}

uint64_t fontFilesSize(const FontPool* pool) {
    uint64_t total = 0;
    for (const SongFont* f : pool->items) total += f->fontFileSize;
    return total;
}

}  // namespace

namespace MediaSources {

SongFont* byId(FontPool* pool, uint32_t id) {
    for (SongFont* f : pool->items)
        if (f->id == id) return f;
    return nullptr;
}

const SongFont* byId(const FontPool* pool, uint32_t id) {
    for (const SongFont* f : pool->items)
        if (f->id == id) return f;
    return nullptr;
}

}  // namespace MediaSources

uint32_t addSongFont(FontPool* pool, const char* family, const uint8_t* fontFile, uint32_t fontFileSize,
                     const uint8_t* glyphs, uint32_t glyphSize, uint32_t id) {
    if (!glyphs || glyphSize == 0) return 0;
    Allocator* a = allocatorOrDefault(pool->allocator);
    bool offersFile = fontFile && fontFileSize >= 1 && fontFileSize <= kMaxSongFontFile;
    uint64_t hash = fnv1a64(glyphs, glyphSize);

    for (SongFont* f : pool->items) {
        if (f->hash != hash || f->glyphDataSize != glyphSize || std::memcmp(f->glyphData, glyphs, glyphSize) != 0)
            continue;
        if (offersFile && !f->fontFile && fontFilesSize(pool) + fontFileSize <= kMaxSongFontFiles) {
            f->fontFile = copyBytes(a, fontFile, fontFileSize);
            f->fontFileSize = f->fontFile ? fontFileSize : 0;
        }
        return f->id;
    }
    if (pool->items.count >= kMaxSongFonts) return 0;
    if (id && MediaSources::byId(pool, id)) return 0;
    uint32_t newId = id ? id : pool->nextId;
    if (newId == 0 || newId == UINT32_MAX) return 0;

    SongFont* f = static_cast<SongFont*>(a->alloc(a->user, sizeof(SongFont), alignof(SongFont)));
    if (!f) return 0;
    std::memset(static_cast<void*>(f), 0, sizeof *f);
    f->glyphData = copyBytes(a, glyphs, glyphSize);
    if (!f->glyphData) {
        a->free(a->user, f, sizeof *f);
        return 0;
    }
    f->glyphDataSize = glyphSize;
    if (offersFile && fontFilesSize(pool) + fontFileSize <= kMaxSongFontFiles) {
        f->fontFile = copyBytes(a, fontFile, fontFileSize);
        if (!f->fontFile) {
            a->free(a->user, f->glyphData, glyphSize);
            a->free(a->user, f, sizeof *f);
            return 0;
        }
        f->fontFileSize = fontFileSize;
    }
    f->id = newId;
    f->hash = hash;
    setRowText(f->family, (family && *family) ? family : "Font");
    pool->items.push(f);
    if (newId >= pool->nextId) pool->nextId = newId + 1;
    return newId;
}

}  // namespace kv
