#include "core/audio/instruments/soundfont/SoundFontVorbis.h"

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <new>

#include "core/base/Allocator.h"

namespace kv {

// libvorbisfile over a block of memory. (The header-only stb_vorbis of the
// system writes and frees through wild pointers on crafted setup headers,
// so it is not used for files from outside.)
struct SoundFontVorbis {
    OggVorbis_File file;
    const uint8_t* bytes;
    uint64_t size, at;
};

namespace {

size_t readMemory(void* buffer, size_t size, size_t count, void* user) {
    auto* v = static_cast<SoundFontVorbis*>(user);
    uint64_t want = uint64_t(size) * count, left = v->size - v->at;
    uint64_t n = want < left ? want : left;
    std::memcpy(buffer, v->bytes + v->at, n);
    v->at += n;
    return size ? size_t(n / size) : 0;
}

}  // namespace

SoundFontVorbis* soundFontVorbisOpen(const uint8_t* bytes, uint64_t size) {
    if (!bytes || size < 4) return nullptr;
    Allocator* a = defaultAllocator();
    auto* v = static_cast<SoundFontVorbis*>(a->alloc(a->user, sizeof(SoundFontVorbis), 16));
    if (!v) return nullptr;
    std::memset(v, 0, sizeof *v);
    v->bytes = bytes, v->size = size, v->at = 0;
    ov_callbacks callbacks{readMemory, nullptr, nullptr, nullptr};  // a stream without seeking
    if (ov_open_callbacks(v, &v->file, nullptr, 0, callbacks) != 0) {  // cleans up after itself
        a->free(a->user, v, sizeof(SoundFontVorbis));
        return nullptr;
    }
    return v;
}

int32_t soundFontVorbisRead(SoundFontVorbis* v, float* out, int32_t capacity) {
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        long n = ov_read_float(&v->file, &pcm, capacity, &section);
        if (n == OV_HOLE) continue;  // a gap in the data: decoding goes on after it
        if (n < 0) return -1;
        if (n > capacity) n = capacity;
        if (n > 0) std::memcpy(out, pcm[0], size_t(n) * sizeof(float));
        return int32_t(n);
    }
}

void soundFontVorbisClose(SoundFontVorbis* v) {
    if (!v) return;
    ov_clear(&v->file);
    Allocator* a = defaultAllocator();
    a->free(a->user, v, sizeof(SoundFontVorbis));
}

}  // namespace kv
