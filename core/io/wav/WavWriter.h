#pragma once

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

// The largest file the writer builds: the byte array cannot grow past 2 GiB,
// which also keeps every RIFF size field well inside its u32.
constexpr uint64_t kWavMaxBytes = uint64_t(1) << 31;

// A complete RIFF/WAVE file of interleaved stereo audio, built in memory.
// Float frames go in; they are stored as 16 or 24-bit PCM or as 32-bit
// floats. The writer does no file input or output: once finished, `bytes`
// holds the file and belongs to the caller.
struct WavWriter {
    Array<uint8_t> bytes;
    uint32_t sampleRate;
    uint32_t bits;  // 16, 24 or 32 (IEEE float)
    uint32_t frames;
    uint32_t ditherState;

    // Starts a file with zero size placeholders; bits other than 16, 24 or
    // 32 mean 24. Any earlier bytes are forgotten, not freed.
    void init(Allocator* allocator, uint32_t rate, uint32_t bitsPerSample);

    // Appends frameCount frames (left, right, left, right ...). False, with
    // nothing written, when the file would pass kWavMaxBytes.
    bool writeFrames(const float* samples, uint32_t frameCount);

    // Appends a LIST/INFO chunk with the software name ("ISFT") and the
    // comment ("ICMT"); null or empty texts are left out. Call it after the
    // last frames. False, with nothing written, when it would not fit.
    bool addInfo(const char* software, const char* comment);

    // Fills in the size fields; may be called again after more data.
    void finish();

    void free();

    // Writes value little-endian at offset; all four bytes must be inside.
    void patchU32(uint32_t offset, uint32_t value);
};

// True when `more` bytes can follow `count` bytes within kWavMaxBytes.
inline bool wavHasRoom(uint64_t count, uint64_t more) { return count <= kWavMaxBytes && more <= kWavMaxBytes - count; }

}  // namespace kv
