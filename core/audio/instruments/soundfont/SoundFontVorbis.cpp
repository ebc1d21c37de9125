#include "core/audio/instruments/soundfont/SoundFontVorbis.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace kv {
namespace {

constexpr uint64_t kFirstArea = 256u << 10;
constexpr uint64_t kMaxArea = 32u << 20;

bool areaGrow(SoundFontVorbisArea* area, uint64_t size) {
    soundFontVorbisAreaFree(area);
    area->bytes = static_cast<char*>(area->allocator->alloc(area->allocator->user, size, 16));
    if (!area->bytes) return false;
    area->size = size;
    return true;
}

}  // namespace

void soundFontVorbisAreaFree(SoundFontVorbisArea* area) {
    if (area->bytes) area->allocator->free(area->allocator->user, area->bytes, area->size);
    area->bytes = nullptr;
    area->size = 0;
}

SoundFontVorbis* soundFontVorbisOpen(SoundFontVorbisArea* area, const uint8_t* bytes, uint64_t size) {
    if (!bytes || size < 4 || size > 0x7FFFFFFF) return nullptr;
    if (!area->bytes && !areaGrow(area, kFirstArea)) return nullptr;
    for (;;) {
        stb_vorbis_alloc work{area->bytes, int(area->size)};
        int error = 0;
        stb_vorbis* v = stb_vorbis_open_memory(bytes, int(size), &error, &work);
        if (v) return reinterpret_cast<SoundFontVorbis*>(v);
        if (error != VORBIS_outofmem || area->size >= kMaxArea || !areaGrow(area, area->size * 2)) return nullptr;
    }
}

int32_t soundFontVorbisRead(SoundFontVorbis* v, float* out, int32_t capacity) {
    auto* s = reinterpret_cast<stb_vorbis*>(v);
    float* channels[1] = {out};
    int n = stb_vorbis_get_samples_float(s, 1, channels, capacity);
    if (n < 0) return -1;
    return n;
}

void soundFontVorbisClose(SoundFontVorbis* v) { stb_vorbis_close(reinterpret_cast<stb_vorbis*>(v)); }

}  // namespace kv
