#pragma once

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

// Interleaved f32 samples of a decoded recording, `channels` values a frame.
struct DecodedAudio {
    Array<float> samples;
    uint32_t frames;
    uint32_t channels;  // 1 to 64
    uint32_t sampleRate;

    void init(Allocator* allocator);
    void free();
    // Copies one channel of every frame into out (`frames` values); a channel
    // at or above `channels` gives zeros.
    void channel(uint32_t index, float* out) const;
};

// The most samples (channels x frames) a decoded recording may hold.
constexpr uint64_t kDecodedSamplesMax = uint64_t(1) << 31;

// Decodes the bytes of a FLAC or RIFF WAVE file held in memory. False, with no
// samples and zero frames and channels, for anything it cannot read; a
// truncated file gives the whole frames that are present. No file access.
bool decodeAudio(const uint8_t* bytes, uint64_t length, DecodedAudio* out);

// The same with a smaller ceiling on the samples: a few hundred compressed
// bytes of FLAC may stand for gigabytes of silence.
bool decodeAudioWithin(const uint8_t* bytes, uint64_t length, DecodedAudio* out, uint64_t maxSamples);

// The two formats, called by decodeAudioWithin after the signature check.
bool decodeFlac(const uint8_t* bytes, uint64_t length, DecodedAudio* out, uint64_t maxSamples);
bool decodeWav(const uint8_t* bytes, uint64_t length, DecodedAudio* out, uint64_t maxSamples);

}  // namespace kv
