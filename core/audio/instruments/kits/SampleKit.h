#pragma once

#include <atomic>
#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

constexpr uint32_t kKitMaxMics = 16;

struct KitMic {
    char name[32];
    uint8_t group;  // drum stem group 0..7, 255 none
    uint8_t stem;   // drum stem 0..15, 255 none
    uint8_t reserved[2];
    float gain;
    float pan;  // -1 left .. +1 right
};

struct KitSample {
    uint32_t start;   // index into pcm
    uint32_t frames;  // trimmed length
    uint8_t channels;
    uint8_t hasPan;
    uint8_t mode;  // 1 loop, 2 loop until release, 3 one-shot, else once
    uint8_t reserved;
    uint32_t loopStart;
    uint32_t loopEnd;
    int32_t stream;  // index into streams, -1 none
    uint32_t headFrames;
    uint32_t fileOffsetFrames;
    float scale;  // peak / 32767
    float rate;
    float peak;
    float pan;
};

struct KitLayer {
    uint8_t velLo;
    uint8_t velHi;
    uint8_t sequential;
    uint8_t fullVelocity;
    uint32_t firstHit;
    uint32_t hitCount;
};

struct KitArticulation {
    uint8_t piece;
    uint8_t technique;
    uint8_t group;
    uint8_t offBy;
    float gain;
    float velTrack;
    uint32_t firstLayer;
    uint32_t layerCount;
};

struct KitZone {
    uint8_t lo, hi, root, release, articulation, reserved0, string, reserved1;
    float keytrack;
    float attack, hold, decay, sustain;
    float releaseTime;
    float releaseDecay;
    float gain;
    float velTrack;
    uint32_t firstLayer;
    uint32_t layerCount;
};

struct KitStream {
    char path[1024];
    uint64_t byteOffset;
    uint64_t byteLength;
    uint8_t channel;  // 255 all
    uint8_t fileChannels;
    uint8_t reserved[2];
    float toPcm;
};

struct SampleStreamer;

// One sampled drum kit or melodic instrument. Filled once by a loader,
// finished, then read-only and shared by reference count.
struct SampleKit {
    Allocator* allocator;
    char name[64];
    uint8_t melodic;
    uint8_t guitar;
    uint8_t recorded;
    uint8_t amped;
    KitMic mics[kKitMaxMics];
    uint32_t micCount;
    float level;
    float normalGain;
    Array<int16_t> pcm;
    Array<KitSample> samples;
    Array<uint32_t> hitSamples;
    Array<KitLayer> layers;
    Array<KitArticulation> articulations;
    Array<KitZone> zones;
    int16_t pieceArticulation[256][5];
    uint16_t keyStart[129];
    Array<uint16_t> keyZones;
    float streamHead;
    SampleStreamer* streamer;
    Array<KitStream> streams;
    std::atomic<int32_t> refs;

    static SampleKit* create(Allocator* tables = nullptr);
    static void retain(SampleKit* kit);
    static void release(SampleKit* kit);
    static uint64_t memoryBytes(const SampleKit* kit);

    static uint32_t addMic(SampleKit* kit, const char* name, uint8_t group, uint8_t stem, float gain, float pan);
    static uint32_t addSample(SampleKit* kit, const float* values, uint32_t frames, uint32_t channels, float rate);
    static uint32_t addStreamedSample(SampleKit* kit, const float* values, uint32_t frames, uint32_t channels, float rate,
                                      uint32_t headFrames, const KitStream& stream, uint32_t fileOffsetFrames);
    static KitArticulation* addArticulation(SampleKit* kit, uint8_t piece, uint8_t technique);
    static KitZone* addZone(SampleKit* kit, uint8_t lo, uint8_t hi, uint8_t root, uint8_t release);
    static KitLayer* addLayer(SampleKit* kit, uint8_t velLo, uint8_t velHi);
    static uint32_t* addLayerHit(SampleKit* kit);
    static bool finish(SampleKit* kit);

    static const uint16_t* zonesForKey(const SampleKit* kit, uint32_t key, uint32_t* count);
    static int32_t articulationFor(const SampleKit* kit, uint32_t piece, uint32_t technique);
    static int32_t articulationOfName(const char* name);
    static int32_t articulationOfFlags(uint32_t flags);
};

// Names of the melodic articulations 0..6.
const char* kitArticulationName(uint32_t articulation);

}  // namespace kv
