#pragma once

// Ogg Vorbis decoding of compressed SoundFont samples (first channel only).
// The decoder works inside a work area that the caller owns, so it never
// allocates on its own and leaves nothing behind on a broken stream.

#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

struct SoundFontVorbisArea {
    Allocator* allocator;
    char* bytes;
    uint64_t size;
};
void soundFontVorbisAreaFree(SoundFontVorbisArea* area);

struct SoundFontVorbis;
// Null when the stream does not open (the area grows as needed, up to a limit).
SoundFontVorbis* soundFontVorbisOpen(SoundFontVorbisArea* area, const uint8_t* bytes, uint64_t size);
// Up to capacity values of the first channel; 0 at the end, -1 on a broken stream.
int32_t soundFontVorbisRead(SoundFontVorbis* v, float* out, int32_t capacity);
void soundFontVorbisClose(SoundFontVorbis* v);

}  // namespace kv
