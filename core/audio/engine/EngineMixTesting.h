#pragma once

// Test helpers of the mix tests: an engine whose string slot plays constant
// levels (DcInstrument), with helpers to build device graphs in its song.

#include <cmath>

#include "core/audio/engine/EngineDc.h"
#include "core/audio/engine/EngineTesting.h"
#include "core/model/Patch.h"

namespace kv {

constexpr uint32_t kMixFrames = 256;

// The clipper by its formula: unchanged to 0.7, then 0.7 + 0.3 tanh((|x| - 0.7) / 0.3).
inline double handClip(double x) {
    return std::fabs(x) <= 0.7 ? x : std::copysign(0.7 + 0.3 * std::tanh((std::fabs(x) - 0.7) / 0.3), x);
}

struct MixRig {
    DcInstrument dc;  // outlives the engine that releases it
    EngineRig rig;
    uint32_t track = 0;
    uint32_t channel = 0;
    float trackGain = 1.0f;

    void begin(Allocator* a = nullptr, uint32_t block = kMixFrames) {
        if (rig.song.d.tracks.count == 0) rig.song.strings(0);
        track = rig.song.d.tracks[0].id;
        rig.start(48000, block, a);
        ASSERT_TRUE(rig.engine.installInstrument(dc.device, kPlaceStrings));
        rig.run(2 * block);
        ASSERT_NE(rig.engine.performance, nullptr);
        const TrackPlay& t = rig.engine.performance->tracks.data[0];
        channel = t.channel;
        const double v = t.volume / 100.0;
        trackGain = float(v * v);
        EXPECT_FLOAT_EQ(dc.gain[channel], trackGain);
        EXPECT_FLOAT_EQ(dc.pan[channel], float(t.pan) / 64.0f);
    }
    // The instrument plays `level` after the track's gain.
    void play(float level) { dc.level[channel] = level / trackGain; }
    float left(uint32_t i) const { return rig.out[2 * i]; }
    float right(uint32_t i) const { return rig.out[2 * i + 1]; }
    uint32_t node(uint32_t owner, uint32_t kind, std::initializer_list<std::pair<uint32_t, float>> params = {},
                  bool bypass = false) {
        PatchNode n;
        initPatchNode(&n, kind);
        n.id = rig.song.d.takeNextId();
        n.owner = owner;
        n.bypass = bypass;
        for (auto [i, v] : params) n.params[i] = v;
        putRow(&rig.song.d, kRecordPatchNode, n);
        return n.id;
    }
    void wire(uint32_t owner, uint32_t from, uint32_t to) {
        PatchWire w{rig.song.d.takeNextId(), owner, from, to, 0, 0, {}};
        putRow(&rig.song.d, kRecordPatchWire, w);
    }
    // Source -> two-bit crusher at the full rate -> Output; answers the crusher's id.
    uint32_t crusherChain(uint32_t owner) {
        const uint32_t s = node(owner, kDeviceSource), c = node(owner, kDeviceCrusher, {{0, 2.0f}, {1, 48000.0f}}),
                       o = node(owner, kDeviceOutput);
        wire(owner, s, c);
        wire(owner, c, o);
        return c;
    }
};

}  // namespace kv
