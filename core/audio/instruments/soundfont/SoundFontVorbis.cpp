#include "core/audio/instruments/soundfont/SoundFontVorbis.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace kv {

SoundFontVorbis* soundFontVorbisOpen(const uint8_t* bytes, uint64_t size) {
    if (!bytes || size < 4 || size > 0x7FFFFFFF) return nullptr;
    int error = 0;
    stb_vorbis* v = stb_vorbis_open_memory(bytes, int(size), &error, nullptr);
    return reinterpret_cast<SoundFontVorbis*>(v);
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
