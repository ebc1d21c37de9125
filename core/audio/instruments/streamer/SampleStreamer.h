#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "core/audio/instruments/kits/SampleKit.h"

#include <FLAC/stream_decoder.h>

namespace kv {

constexpr uint32_t kStreamSlots = 384;
constexpr uint32_t kStreamRingFrames = 16384;
constexpr uint32_t kStreamNone = 0xFFFFFFFFu;

enum StreamState : int32_t {
    kStreamFree = 0,
    kStreamClaimed = 1,
    kStreamRequested = 2,
    kStreamOpen = 3,
    kStreamCancelled = 4,
};

struct StreamSlot {
    std::atomic<int32_t> state;
    std::atomic<uint64_t> written;
    std::atomic<uint64_t> consumed;
    int32_t outChannels;
    uint64_t startFrame;
    uint64_t frameCount;
    KitStream stream;
    int16_t* ring;
    FILE* file;
    uint64_t position;  // read position within the window
    FLAC__StreamDecoder* flac;
    uint64_t dataOffset;
    uint32_t frameBytes;
    uint32_t bits;
    uint32_t sourceChannels;
    uint8_t isFloat;
    uint8_t error;
    // FLAC frames decoded beyond what the ring could take.
    float* pending;
    uint32_t pendingFrames;
    uint32_t pendingAt;
};

// The process-wide reader of long samples: players open streams on the audio
// thread, the streaming thread fills their rings with step.
struct SampleStreamer {
    Allocator* allocator;
    uint32_t slotCount;
    uint32_t ringFrames;
    StreamSlot* slots;
    int16_t* ringMemory;
    float* scratch;  // 256 KiB of decoded frames
    std::atomic<int32_t> underruns;
    std::atomic<int32_t> busy;

    static SampleStreamer* instance();
    static SampleStreamer* create(Allocator* allocator);
    static uint32_t open(SampleStreamer* s, const KitStream* stream, uint64_t startFrame, uint64_t frameCount,
                         int32_t outChannels);
    static uint64_t written(SampleStreamer* s, uint32_t slot);
    static const int16_t* ring(SampleStreamer* s, uint32_t slot, uint32_t* ringFrames);
    static void consume(SampleStreamer* s, uint32_t slot, uint64_t frame);
    static void cancel(SampleStreamer* s, uint32_t slot);
    static void addUnderruns(SampleStreamer* s, int32_t n);
    static bool step(SampleStreamer* s);
    static void drain(SampleStreamer* s);
    static void destroy(SampleStreamer* s);
};

// Decodes everything the streams of this source asked for, as far as their
// rings take it, until a pass finds no work; answers how many passes did
// work (0: nothing was pending). Offline rendering runs it before every
// block, so that streamed samples sound as if they were in memory.
int32_t decodeSampleFileAll(SampleStreamer* load);

}  // namespace kv
