#include <cstring>

#include "core/io/decode/DecodeAudio.h"

namespace kv {

namespace {

constexpr uint32_t kChannelsMax = 64;
constexpr uint16_t kTagInteger = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;

uint16_t u16At(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32At(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct WavFormat {
    bool found;
    uint16_t tag;
    uint16_t channels;
    uint32_t rate;
    uint16_t blockAlign;
    uint16_t bits;
};

// One sample at p as f32; integers are placed at the top of a signed 32-bit value.
float sampleAt(const uint8_t* p, uint16_t tag, uint16_t bits) {
    if (tag == kTagFloat) {
        if (bits == 32) {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        uint64_t raw = uint64_t(u32At(p)) | uint64_t(u32At(p + 4)) << 32;
        double d;
        std::memcpy(&d, &raw, 8);
        return float(d);
    }
    if (bits == 8) return float(int(p[0]) - 128) / 128.0f;
    uint32_t word = 0;
    const uint32_t bytes = bits / 8;
    for (uint32_t i = 0; i < bytes; ++i) word |= uint32_t(p[i]) << (8 * (4 - bytes + i));
    return float(double(int32_t(word)) * (1.0 / 2147483648.0));
}

}  // namespace

bool decodeWav(const uint8_t* bytes, uint64_t length, DecodedAudio* out, uint64_t maxSamples) {
    WavFormat format{};
    const uint8_t* data = nullptr;
    uint64_t dataLength = 0;
    uint64_t at = 12;
    // A chunk is read while its 8-byte header lies inside the buffer; bodies
    // are padded to an even size; later chunks of a kind replace earlier ones.
    while (at + 8 <= length) {
        const uint8_t* header = bytes + at;
        const uint64_t size = u32At(header + 4);
        const uint64_t body = at + 8;
        const uint64_t left = length - body;
        if (std::memcmp(header, "fmt ", 4) == 0 && size >= 16 && left >= 16) {
            const uint8_t* b = bytes + body;
            format.found = true;
            format.tag = u16At(b);
            format.channels = u16At(b + 2);
            format.rate = u32At(b + 4);
            format.blockAlign = u16At(b + 12);
            format.bits = u16At(b + 14);
            if (size >= 40 && format.tag == kTagExtensible && left >= 40) format.tag = u16At(b + 24);
        } else if (std::memcmp(header, "data", 4) == 0) {
            data = bytes + body;
            dataLength = size < left ? size : left;
        }
        at = body + size + (size & 1);
    }
    if (!format.found || !data || format.rate == 0) return false;
    if (format.channels < 1 || format.channels > kChannelsMax) return false;
    const uint16_t bits = format.bits;
    const bool integer = format.tag == kTagInteger && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floating = format.tag == kTagFloat && (bits == 32 || bits == 64);
    if (!integer && !floating) return false;
    const uint32_t sampleBytes = bits / 8;
    uint64_t stride = uint64_t(format.channels) * sampleBytes;
    if (format.blockAlign > stride) stride = format.blockAlign;
    const uint64_t frames = dataLength / stride;
    const uint64_t total = frames * format.channels;
    if (total > maxSamples || total > kDecodedSamplesMax) return false;

    out->samples.clear();
    out->samples.grow(total);
    float* dst = out->samples.data;
    for (uint64_t f = 0; f < frames; ++f) {
        const uint8_t* frame = data + f * stride;
        for (uint32_t c = 0; c < format.channels; ++c)
            *dst++ = sampleAt(frame + c * sampleBytes, format.tag, bits);
    }
    out->samples.count = uint32_t(total);
    out->frames = uint32_t(frames);
    out->channels = format.channels;
    out->sampleRate = format.rate;
    return true;
}

}  // namespace kv
