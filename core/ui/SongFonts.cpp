#include "core/ui/SongFonts.h"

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

}  // namespace kv
