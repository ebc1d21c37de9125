#include "core/io/decode/DecodeAudio.h"

#include <cstring>

namespace kv {

void DecodedAudio::init(Allocator* allocator) {
    samples.init(allocator);
    frames = 0;
    channels = 0;
    sampleRate = 0;
}

void DecodedAudio::free() {
    samples.free();
    frames = 0;
    channels = 0;
}

void DecodedAudio::channel(uint32_t index, float* out) const {
    for (uint32_t f = 0; f < frames; ++f)
        out[f] = index < channels ? samples.data[uint64_t(f) * channels + index] : 0.0f;
}

bool decodeAudio(const uint8_t* bytes, uint64_t length, DecodedAudio* out) {
    return decodeAudioWithin(bytes, length, out, kDecodedSamplesMax);
}

bool decodeAudioWithin(const uint8_t* bytes, uint64_t length, DecodedAudio* out, uint64_t maxSamples) {
    out->samples.clear();
    out->frames = 0;
    out->channels = 0;
    if (!bytes || length <= 11) return false;
    bool ok = false;
    if (std::memcmp(bytes, "fLaC", 4) == 0)
        ok = decodeFlac(bytes, length, out, maxSamples);
    else if (std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0 && length >= 20)
        ok = decodeWav(bytes, length, out, maxSamples);
    if (!ok) {
        out->samples.clear();
        out->frames = 0;
        out->channels = 0;
    }
    return ok;
}

}  // namespace kv
