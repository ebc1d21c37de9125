#include "core/io/wav/WavWriter.h"

#include <cmath>
#include <cstring>

namespace kv {

namespace {

constexpr uint32_t kDitherSeed = 0x2545F491u;
constexpr double kDitherScale = 1.0 / 16777216.0;  // 2^-24

uint8_t* put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    return p + 2;
}

uint8_t* put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
    return p + 4;
}

uint8_t* putTag(uint8_t* p, const char* tag) {
    std::memcpy(p, tag, 4);
    return p + 4;
}

// The sample limited to -1..1; NaN counts as silence, so that no conversion
// to an integer ever sees a value it cannot hold.
double unit(float x) {
    if (x > 1.0f) return 1.0;
    if (x < -1.0f) return -1.0;
    return std::isnan(x) ? 0.0 : double(x);
}

// Float files keep values beyond -1..1, but not NaN or infinities, which
// would wreck whatever mixes or plays the file next.
float finite(float x) {
    if (std::isnan(x)) return 0.0f;
    if (std::isinf(x)) return x > 0 ? 1.0f : -1.0f;
    return x;
}

// Half away from zero, then cut toward zero (v is already in range).
int32_t roundAway(double v) { return int32_t(v >= 0 ? v + 0.5 : v - 0.5); }

uint32_t bytesPerSample(uint32_t bits) { return bits / 8; }

uint32_t dataOffset(uint32_t bits) { return bits == 32 ? 58 : 44; }

}  // namespace

void WavWriter::init(Allocator* allocator, uint32_t rate, uint32_t bitsPerSample) {
    bytes.init(allocator);
    sampleRate = rate;
    bits = bitsPerSample == 16 || bitsPerSample == 32 ? bitsPerSample : 24;
    frames = 0;
    ditherState = kDitherSeed;

    uint32_t frameBytes = 2 * bytesPerSample(bits);
    uint64_t byteRate = uint64_t(rate) * frameBytes;
    if (byteRate > UINT32_MAX) byteRate = UINT32_MAX;
    bool isFloat = bits == 32;
    uint8_t* p = bytes.pushZeroed(dataOffset(bits));
    p = putTag(p, "RIFF");
    p = put32(p, 0);
    p = putTag(p, "WAVE");
    p = putTag(p, "fmt ");
    p = put32(p, isFloat ? 18 : 16);
    p = put16(p, isFloat ? 3 : 1);
    p = put16(p, 2);
    p = put32(p, rate);
    p = put32(p, uint32_t(byteRate));
    p = put16(p, frameBytes);
    p = put16(p, bits);
    if (isFloat) {
        p = put16(p, 0);
        p = putTag(p, "fact");
        p = put32(p, 4);
        p = put32(p, 0);
    }
    p = putTag(p, "data");
    put32(p, 0);
}

bool WavWriter::writeFrames(const float* samples, uint32_t frameCount) {
    uint64_t sampleCount = uint64_t(frameCount) * 2;
    uint64_t size = sampleCount * bytesPerSample(bits);
    if (!wavHasRoom(bytes.count, size)) return false;
    if (frameCount == 0) return true;
    bytes.grow(bytes.count + size);
    uint8_t* p = bytes.data + bytes.count;
    if (bits == 32) {
        for (uint64_t i = 0; i < sampleCount; ++i) {
            float x = finite(samples[i]);
            uint32_t word;
            std::memcpy(&word, &x, 4);
            p = put32(p, word);
        }
    } else if (bits == 24) {
        for (uint64_t i = 0; i < sampleCount; ++i) {
            uint32_t v = uint32_t(roundAway(unit(samples[i]) * 8388607.0));
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v >> 16);
            p += 3;
        }
    } else {
        uint32_t s = ditherState;
        for (uint64_t i = 0; i < sampleCount; ++i) {
            // Triangular dither: the difference of two uniform draws, the
            // second being the generator applied twice.
            uint32_t r1 = s * 1664525u + 1013904223u;
            uint32_t r2 = s * 389569705u + 1196435762u;
            s = r2;
            double dither = double(r1 >> 8) * kDitherScale - double(r2 >> 8) * kDitherScale;
            double v = unit(samples[i]) * 32767.0 + dither;
            v = v >= 0 ? v + 0.5 : v - 0.5;
            if (v > 32767.0) v = 32767.0;
            if (v < -32768.0) v = -32768.0;
            p = put16(p, uint32_t(int32_t(v)));
        }
        ditherState = s;
    }
    bytes.count += uint32_t(size);
    frames += frameCount;
    return true;
}

bool WavWriter::addInfo(const char* software, const char* comment) {
    const char* texts[2] = {software, comment};
    const char* tags[2] = {"ISFT", "ICMT"};
    uint64_t sizes[2] = {0, 0};
    uint64_t listSize = 4;
    for (int i = 0; i < 2; ++i) {
        if (!texts[i] || !texts[i][0]) continue;
        sizes[i] = uint64_t(std::strlen(texts[i])) + 1;
        listSize += 8 + sizes[i] + (sizes[i] & 1);
    }
    if (listSize == 4) return true;
    uint64_t pad = bytes.count & 1;
    if (!wavHasRoom(bytes.count, pad + 8 + listSize)) return false;

    uint8_t* p = bytes.pushZeroed(uint32_t(pad + 8 + listSize)) + pad;
    p = putTag(p, "LIST");
    p = put32(p, uint32_t(listSize));
    p = putTag(p, "INFO");
    for (int i = 0; i < 2; ++i) {
        if (!sizes[i]) continue;
        p = putTag(p, tags[i]);
        p = put32(p, uint32_t(sizes[i]));
        std::memcpy(p, texts[i], sizes[i] - 1);
        p += sizes[i] + (sizes[i] & 1);  // the terminating zero and the pad are already there
    }
    return true;
}

void WavWriter::finish() {
    patchU32(4, bytes.count - 8);
    uint32_t dataSize = uint32_t(uint64_t(frames) * 2 * bytesPerSample(bits));
    if (bits == 32) {
        patchU32(46, frames);
        patchU32(54, dataSize);
    } else {
        patchU32(40, dataSize);
    }
}

void WavWriter::free() { bytes.free(); }

void WavWriter::patchU32(uint32_t offset, uint32_t value) {
    KV_CHECK_MSG(uint64_t(offset) + 4 <= bytes.count, "i < count");
    put32(bytes.data + offset, value);
}

}  // namespace kv
