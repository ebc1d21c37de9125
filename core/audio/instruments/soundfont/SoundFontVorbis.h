#pragma once

// Ogg Vorbis decoding of compressed SoundFont samples (first channel only).

#include <cstdint>

namespace kv {

struct SoundFontVorbis;
// Null when the stream does not open.
SoundFontVorbis* soundFontVorbisOpen(const uint8_t* bytes, uint64_t size);
// Up to capacity values of the first channel; 0 at the end, -1 on a broken stream.
int32_t soundFontVorbisRead(SoundFontVorbis* v, float* out, int32_t capacity);
void soundFontVorbisClose(SoundFontVorbis* v);

}  // namespace kv
