#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/audio/engine/DeviceGraph.h"
#include "core/audio/engine/EngineMixTesting.h"
#include "tests/support/GuardAllocator.h"

// The mix worked out by hand: constant levels through known gains, pan and
// balance laws, device graphs of bit crushers (two bits hold 0.3 as 0.5) and
// the master's soft clipper.

namespace kv {
namespace {

TEST(EngineMix, SoftClipAboveSevenTenthsAndTheMasterPeakBeforeIt) {
    MixRig m;
    m.begin();
    const double cases[] = {0.5, 0.7, -0.7, 1.0, 1.2, -3.0, 10.0};
    for (double x : cases) {
        SCOPED_TRACE(x);
        m.play(float(x));
        float pl, pr;
        m.rig.engine.takeMasterPeak(&pl, &pr);
        m.rig.run(kMixFrames);
        EXPECT_NEAR(m.left(kMixFrames - 1), handClip(x), 1e-5);
        EXPECT_NEAR(m.right(0), handClip(x), 1e-5);
        EXPECT_LT(std::fabs(m.left(0)), 1.0f);
        m.rig.engine.takeMasterPeak(&pl, &pr);
        EXPECT_NEAR(pl, std::fabs(x), 1e-5);
        EXPECT_NEAR(pr, std::fabs(x), 1e-5);
    }
    EXPECT_NEAR(handClip(1.0), 0.92848, 1e-5);
}

// A master gain change ramps over one chunk: frame i takes start + (i + 1) (target - start) / n.
TEST(EngineMix, MasterGainRampsOverOneChunk) {
    MixRig m;
    m.begin();
    m.play(0.5f);
    m.rig.run(kMixFrames);
    EXPECT_FLOAT_EQ(m.left(0), 0.5f);
    m.rig.engine.performance->masterGain = 0.5f;  // between blocks the test is the audio thread
    m.rig.run(kMixFrames);
    EXPECT_FLOAT_EQ(m.left(0), 0.5f * 0.998046875f);
    EXPECT_FLOAT_EQ(m.left(127), 0.5f * 0.75f);
    EXPECT_FLOAT_EQ(m.right(255), 0.25f);
    m.rig.run(kMixFrames);
    EXPECT_FLOAT_EQ(m.left(0), 0.25f);
}

// A track sends into a bus panned half right with the linear balance law; the
// channel's own signal stays in the main mix and the send comes on top.
TEST(EngineMix, SendsIntoABusWithItsBalanceAndGraph) {
    for (int withGraph = 0; withGraph < 2; ++withGraph) {
        SCOPED_TRACE(withGraph ? "bus graph" : "plain bus");
        MixRig m;
        const uint32_t trackId = m.rig.song.strings(0);
        Bus bus{};
        bus.id = m.rig.song.d.takeNextId();
        std::strcpy(bus.name, "FX");
        bus.volume = 100;
        bus.pan = 32;
        putRow(&m.rig.song.d, kRecordBus, bus);
        Send send{m.rig.song.d.takeNextId(), trackId, bus.id, uint8_t(withGraph ? 100 : 50), {}};
        putRow(&m.rig.song.d, kRecordSend, send);
        if (withGraph) m.crusherChain(bus.id);
        m.begin();
        ASSERT_EQ(m.rig.engine.performance->channelsWithSends, 1u << m.channel);
        if (withGraph) {
            ASSERT_NE(m.rig.engine.graphs[17], nullptr);
        }
        const float v = withGraph ? 0.3f : 0.2f;
        m.play(v);
        m.rig.run(kMixFrames);
        // Without a graph the bus gets 0.2 x 0.25 (send level 50); with it the
        // crusher turns the full send of 0.3 into 0.5. Then left x 0.5, right x 1.
        const float bused = withGraph ? 0.5f : 0.05f;
        EXPECT_NEAR(m.left(10), handClip(v + 0.5 * bused), 1e-6);
        EXPECT_NEAR(m.right(10), handClip(v + bused), 1e-6);
        float bl, br;
        m.rig.engine.busPeak(0, &bl, &br);
        EXPECT_NEAR(bl, 0.5f * bused, 1e-6);
        EXPECT_NEAR(br, bused, 1e-6);
    }
}

TEST(EngineMix, MasterGraphRunsOnTheWholeMixUnlessBypassed) {
    MixRig m;
    m.crusherChain(0);
    m.begin();
    ASSERT_NE(m.rig.engine.graphs[16], nullptr);
    m.play(0.3f);
    m.rig.run(kMixFrames);
    EXPECT_FLOAT_EQ(m.left(0), 0.5f);
    EXPECT_FLOAT_EQ(m.right(kMixFrames - 1), 0.5f);
    m.rig.engine.performance->plainMaster = 1;
    m.rig.run(kMixFrames);
    EXPECT_FLOAT_EQ(m.left(0), 0.3f);
}

// A channel's graph: a parameter change reaches the running processor with no
// new graph; a structural change compiles a new one that the audio thread
// swaps in, handing the old one back to be freed.
TEST(EngineMix, ChannelGraphsTakeParametersLiveAndSwapOnStructuralChanges) {
    CountingAllocator counting;
    MixRig m;
    const uint32_t trackId = m.rig.song.strings(0);
    const uint32_t s = m.node(trackId, kDeviceSource), a = m.node(trackId, kDeviceCrusher, {{0, 2.0f}, {1, 48000.0f}}),
                   b = m.node(trackId, kDeviceCrusher, {{0, 1.0f}, {1, 48000.0f}}, true), o = m.node(trackId, kDeviceOutput);
    m.wire(trackId, s, a);
    m.wire(trackId, a, b);
    m.wire(trackId, b, o);
    m.begin(counting.get());
    DeviceGraph* first = m.rig.engine.graphs[m.channel];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m.rig.engine.graphMask, 1u << m.channel);
    m.play(0.3f);
    m.rig.run(kMixFrames);
    EXPECT_FLOAT_EQ(m.left(0), 0.5f);

    m.rig.engine.update();  // frees the string synth the test instrument replaced
    const int64_t live = counting.live.load();
    ASSERT_NE(m.rig.engine.setDeviceParameter(m.channel, 1, 0, 3.0f), 0u);  // four levels: 0.3 -> 0.25
    m.rig.run(kMixFrames);
    m.rig.engine.update();
    EXPECT_FLOAT_EQ(m.right(0), 0.25f);
    EXPECT_EQ(m.rig.engine.graphs[m.channel], first);
    EXPECT_EQ(counting.live.load(), live);

    // Turning the second crusher on is structural: one level holds 0.25 as 0.
    PatchNode row = *m.rig.song.d.patchById(b);
    row.bypass = 0;
    ASSERT_TRUE(putRow(&m.rig.song.d, kRecordPatchNode, row));
    m.rig.engine.update();
    m.rig.run(kMixFrames);
    DeviceGraph* second = m.rig.engine.graphs[m.channel];
    EXPECT_NE(second, first);
    // The new graph starts from the rows: two bits again (0.5), then one bit rounds 0.5 up to 1.
    EXPECT_NEAR(m.left(kMixFrames - 1), handClip(1.0), 1e-6);
    m.rig.engine.update();  // frees the old graph from the release ring
    EXPECT_EQ(counting.live.load(), live);

    // An empty graph plays dry.
    for (uint32_t id : {s, a, b, o}) ASSERT_TRUE(m.rig.song.d.put(kRecordPatchNode, id, nullptr, nullptr, nullptr, UINT32_MAX));
    m.rig.engine.update();
    m.rig.run(kMixFrames);
    EXPECT_EQ(m.rig.engine.graphs[m.channel], nullptr);
    EXPECT_EQ(m.rig.engine.graphMask, 0u);
    EXPECT_FLOAT_EQ(m.left(0), 0.3f);
    m.rig.engine.update();
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// A drum track whose graph takes its stems: every stem into one mix through a
// crusher at 0 % (an exact pass-through). The engine then applies the channel
// gain and pan itself, with the same law the drum synth uses, so the result
// matches the track played without a graph.
TEST(EngineMix, DrumStemsThroughAnIdentityGraphSoundAsWithout) {
    std::vector<float> renders[2];
    for (int withGraph = 0; withGraph < 2; ++withGraph) {
        EngineRig rig;
        const uint32_t kit = rig.song.drums();
        Track row = rig.song.trackRow(kit);
        row.pan = -30;
        row.volume = 70;
        rig.song.setTrack(row);
        const uint32_t c = rig.song.clip(kit, 3840);
        for (int64_t t = 0; t < 3840; t += 240) rig.song.fretted(c, t, 120, uint8_t(t / 240 % 3), 0);
        if (withGraph) {
            auto node = [&](uint32_t kind, float p3) {
                PatchNode n;
                initPatchNode(&n, kind);
                n.id = rig.song.d.takeNextId();
                n.owner = kit;
                if (kind == kDeviceCrusher) n.params[3] = p3;
                putRow(&rig.song.d, kRecordPatchNode, n);
                return n.id;
            };
            auto wire = [&](uint32_t from, uint32_t to, uint8_t fp, uint8_t tp) {
                PatchWire w{rig.song.d.takeNextId(), kit, from, to, fp, tp, {}};
                putRow(&rig.song.d, kRecordPatchWire, w);
            };
            const uint32_t s = node(kDeviceSource, 0), m = node(kDeviceMix, 0), x = node(kDeviceCrusher, 0.0f),
                           o = node(kDeviceOutput, 0);
            for (uint8_t k = 0; k < 8; ++k) wire(s, m, k, k);
            wire(m, x, 0, 0);
            wire(x, o, 0, 0);
        }
        rig.start(48000, 128);
        rig.keep = true;
        rig.engine.play(0.0, 0.0, 0);
        rig.run(48000);
        if (withGraph) {
            EXPECT_NE(rig.engine.multiInput, 0u);
            float l, r;
            rig.engine.trackPeak(0, &l, &r);
            EXPECT_GT(l, 0.0f);
        }
        renders[withGraph] = rig.all;
    }
    ASSERT_EQ(renders[0].size(), renders[1].size());
    double energy = 0.0, error = 0.0;
    for (size_t i = 0; i < renders[0].size(); ++i) {
        energy += double(renders[0][i]) * renders[0][i];
        error += double(renders[0][i] - renders[1][i]) * (renders[0][i] - renders[1][i]);
    }
    EXPECT_GT(energy, 1.0);
    EXPECT_LT(error, energy * 1e-8);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// A string track, then one the patch synth plays; the engine started.
void startStringAndSynthTracks(EngineRig& rig) {
    rig.song.strings(0);
    const uint32_t synthId = rig.song.strings(0);
    Track row = rig.song.trackRow(synthId);
    row.flags |= kTrackSynth;
    rig.song.setTrack(row);
    rig.start(48000, kMixFrames);
}

// The patch synth's voice state per channel, read by track index: only
// synth tracks report, and a channel that stops sounding reports nothing.
TEST(EngineMix, SynthStateFollowsThePatchSynthsChannels) {
    DcInstrument dc;
    EngineRig rig;
    startStringAndSynthTracks(rig);
    ASSERT_TRUE(rig.engine.installInstrument(dc.device, kPlacePatchSynth));
    rig.run(kMixFrames);
    ASSERT_NE(rig.engine.performance, nullptr);
    const TrackPlay& synth = rig.engine.performance->tracks.data[1];
    ASSERT_EQ(synth.instrumentClass, kPlacePatchSynth);
    float values[9] = {};
    EXPECT_FALSE(rig.engine.synthState(1, values)) << "nothing sounds yet";

    dc.level[synth.channel] = 0.25f;
    dc.level[rig.engine.performance->tracks.data[0].channel] = 0.5f;  // a string track: not read
    rig.run(kMixFrames);
    ASSERT_TRUE(rig.engine.synthState(1, values));
    for (uint32_t k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(values[k], 0.25f * float(k + 1)) << k;
    EXPECT_FALSE(rig.engine.synthState(0, values));
    EXPECT_FALSE(rig.engine.synthState(-1, values));
    EXPECT_FALSE(rig.engine.synthState(40, values)) << "beyond channel 15";

    dc.level[synth.channel] = 0.0f;
    rig.run(kMixFrames);
    EXPECT_FALSE(rig.engine.synthState(1, values));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The string slot takes its channel's Source values 59, 60, 61, 0 and 73,
// the doubling, width and attack of the channel's first track, once each and
// again only when they change; the patch synth all 77 values of its tracks.
TEST(EngineMix, ChannelSettingsAreSentOnceAndAgainWhenChanged) {
    DcInstrument strings, synth;
    EngineRig rig;
    startStringAndSynthTracks(rig);
    ASSERT_TRUE(rig.engine.installInstrument(strings.device, kPlaceStrings));
    ASSERT_TRUE(rig.engine.installInstrument(synth.device, kPlacePatchSynth));
    rig.run(kMixFrames);
    AudioEngine& e = rig.engine;
    ASSERT_NE(e.performance, nullptr);
    TrackPlay& guitar = e.performance->tracks.data[0];
    const TrackPlay& keys = e.performance->tracks.data[1];
    ASSERT_EQ(keys.instrumentClass, kPlacePatchSynth);
    const uint8_t c = guitar.channel;
    for (uint32_t i : {59u, 60u, 61u, 0u, 73u}) EXPECT_EQ(strings.params[c][i], guitar.source[i]) << i;
    EXPECT_EQ(strings.paramCalls, 5u) << "only the string track's channel, five values";
    EXPECT_EQ(synth.paramCalls, kSourceValues);
    for (uint32_t i = 0; i < kSourceValues; ++i) EXPECT_EQ(synth.params[keys.channel][i], keys.source[i]) << i;
    EXPECT_FLOAT_EQ(strings.width[c], guitar.width / 100.0f);
    EXPECT_FLOAT_EQ(strings.attack[c], guitar.attack / 100.0f);

    const uint32_t params = strings.paramCalls, settings = strings.settingCalls;
    e.syncChannels();  // the test is the audio thread between blocks
    EXPECT_EQ(strings.paramCalls, params);
    EXPECT_EQ(strings.settingCalls, settings);

    guitar.source[60] = guitar.source[60] + 5.0f;
    guitar.doubled = 1;
    guitar.width = 40;
    e.syncChannels();
    EXPECT_EQ(strings.paramCalls, params + 1);
    EXPECT_EQ(strings.params[c][60], guitar.source[60]);
    EXPECT_EQ(strings.doubled[c], 1);
    EXPECT_FLOAT_EQ(strings.width[c], 0.4f);
    EXPECT_EQ(strings.settingCalls, settings + 2);
}

}  // namespace
}  // namespace kv
