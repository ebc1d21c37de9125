#pragma once

// Reading kit samples on the audio thread: values from memory or from a
// stream's ring, and the 4-point Catmull-Rom cubic between them.

#include <cstdint>

#include "core/audio/instruments/kits/SampleKit.h"
#include "core/audio/instruments/streamer/SampleStreamer.h"

namespace kv {

// One stored value (16-bit scale); 0 outside the sample or where a stream
// has not delivered yet (counted in misses).
inline float kitSampleValue(const SampleKit* kit, const KitSample& s, int32_t stream, int64_t i, uint32_t c,
                            uint32_t* misses) {
    if (i < 0 || i >= int64_t(s.frames)) return 0.0f;
    if (i < int64_t(s.headFrames)) return float(kit->pcm.data[s.start + uint64_t(i) * s.channels + c]);
    if (stream < 0) return 0.0f;
    SampleStreamer* st = kit->streamer;
    const uint64_t absolute = uint64_t(i) + s.fileOffsetFrames;
    if (absolute >= SampleStreamer::written(st, uint32_t(stream))) {
        ++*misses;
        return 0.0f;
    }
    uint32_t ringFrames = 0;
    const int16_t* ring = SampleStreamer::ring(st, uint32_t(stream), &ringFrames);
    const uint64_t first = uint64_t(s.headFrames) + s.fileOffsetFrames;
    return float(ring[((absolute - first) % ringFrames) * s.channels + c]);
}

inline float catmullRom(float xm, float x0, float x1, float x2, float d) {
    const float c3 = (x2 - xm) * 0.5f + (x0 - x1) * 1.5f;
    const float c2 = -0.5f * x2 + 2.0f * x1 - 2.5f * x0 + xm;
    const float c1 = (x1 - xm) * 0.5f;
    return ((c3 * d + c2) * d + c1) * d + x0;
}

// The interpolated value of channel c at index i plus fraction d.
inline float kitSampleCubic(const SampleKit* kit, const KitSample& s, int32_t stream, int64_t i, float d, uint32_t c,
                            uint32_t* misses) {
    return catmullRom(kitSampleValue(kit, s, stream, i - 1, c, misses), kitSampleValue(kit, s, stream, i, c, misses),
                      kitSampleValue(kit, s, stream, i + 1, c, misses),
                      kitSampleValue(kit, s, stream, i + 2, c, misses), d);
}

// A stream of the sample's remainder after its head, or -1.
inline int32_t openKitSampleStream(const SampleKit* kit, const KitSample& s) {
    if (!kit->streamer || s.stream < 0 || s.frames <= s.headFrames) return -1;
    const uint32_t h = SampleStreamer::open(kit->streamer, &kit->streams[uint32_t(s.stream)],
                                            uint64_t(s.headFrames) + s.fileOffsetFrames, s.frames - s.headFrames,
                                            s.channels);
    return h == kStreamNone ? -1 : int32_t(h);
}

// The sample players' 32-bit xorshift (13, 17, 5); the new state is the draw.
inline uint32_t kitRandom(uint32_t* state) {
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

// The round-robin hit of a layer (0-based): sequential layers cycle, random
// ones never repeat the previous hit. last holds the previous choice, 1-based.
inline uint32_t kitChooseHit(const KitLayer& layer, uint32_t* last, uint32_t* random) {
    uint32_t choice = 0;
    if (layer.hitCount > 1) {
        if (layer.sequential) {
            choice = *last % layer.hitCount;
        } else {
            choice = kitRandom(random) % (layer.hitCount - 1);
            if (*last && choice >= *last - 1) ++choice;
        }
    }
    *last = choice + 1;
    return choice;
}

}  // namespace kv
