#include "core/audio/engine/DeviceGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/audio/effects/CaptureDevice.h"
#include "core/audio/effects/Processor.h"
#include "core/audio/effects/SoundBank.h"
#include "core/audio/effects/SyntheticCabinets.h"
#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"
#include "core/model/Patch.h"

namespace kv {
namespace {

constexpr uint32_t kBlock = 64;
constexpr double kRate = 48000.0;

struct GraphSong {
    TestDocument doc;
    uint32_t owner = doc->addStringTrack("Gtr", 0);
    uint32_t node(uint32_t kind, std::initializer_list<std::pair<uint32_t, float>> params = {}, bool bypass = false,
                  uint32_t on = 0) {
        PatchNode n;
        initPatchNode(&n, kind);
        n.id = doc->takeNextId();
        n.owner = on ? on : owner;
        n.bypass = bypass;
        for (auto [i, v] : params) n.params[i] = v;
        putRow(&doc.d, kRecordPatchNode, n);
        return n.id;
    }
    void wire(uint32_t from, uint32_t to, uint8_t fromPort = 0, uint8_t toPort = 0, uint32_t on = 0) {
        PatchWire w{doc->takeNextId(), on ? on : owner, from, to, fromPort, toPort, {}};
        putRow(&doc.d, kRecordPatchWire, w);
    }
    DeviceGraph* compile(uint32_t channels = 2, uint32_t on = 0) {
        return compileDeviceGraph(&doc.d, int32_t(on ? on : owner), channels, nullptr, kRate, kBlock, false, nullptr);
    }
    // Source -> impulse node on the record -> Output, compiled mono.
    DeviceGraph* impulseChain(float impulseId) {
        const uint32_t src = node(kDeviceSource), ir = node(kDeviceImpulse, {{0, impulseId}}), out = node(kDeviceOutput);
        wire(src, ir);
        wire(ir, out);
        return compile(1);
    }
};

// Runs a graph over planar input; answers the output channels, frames after frames.
std::vector<float> runGraph(DeviceGraph* g, const std::vector<std::vector<float>>& in, uint32_t frames,
                            int32_t* channels) {
    std::vector<std::vector<float>> bufs = in;
    std::vector<float> out[2];
    for (uint32_t done = 0; done < frames; done += kBlock) {
        std::vector<float*> ptrs;
        std::vector<std::vector<float>> piece(bufs.size(), std::vector<float>(kBlock));
        for (size_t k = 0; k < bufs.size(); ++k) {
            std::copy(bufs[k].begin() + done, bufs[k].begin() + done + kBlock, piece[k].begin());
            ptrs.push_back(piece[k].data());
        }
        compileDeviceGraphRun(g, ptrs.data(), kBlock, channels);
        for (int32_t c = 0; c < *channels; ++c) out[c].insert(out[c].end(), piece[c].begin(), piece[c].end());
    }
    std::vector<float> all = out[0];
    all.insert(all.end(), out[1].begin(), out[1].end());
    return all;
}

TEST(DeviceGraph, GraphsWithoutWorkingDevicesOrThatAreBrokenPlayDry) {
    struct Case {
        const char* name;
        int shape;
    };
    const Case cases[] = {{"no nodes", 0},      {"source to output", 1}, {"bypassed drive only", 2},
                          {"mix only", 3},      {"a loop", 4},           {"wire to a missing node", 5},
                          {"two sources", 6},   {"no output", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphSong s;
        if (c.shape >= 1) {
            const uint32_t src = s.node(kDeviceSource), out = c.shape == 7 ? s.node(kDeviceDrive) : s.node(kDeviceOutput);
            if (c.shape == 1) s.wire(src, out);
            if (c.shape == 2 || c.shape == 3) {
                const uint32_t d = s.node(c.shape == 2 ? kDeviceDrive : kDeviceMix, {}, c.shape == 2);
                s.wire(src, d);
                s.wire(d, out);
            }
            if (c.shape == 4) {
                const uint32_t a = s.node(kDeviceDrive), b = s.node(kDeviceMix);
                s.wire(src, b, 0, 0);
                s.wire(b, a);
                s.wire(a, b, 0, 1);
                s.wire(a, out);
            }
            if (c.shape == 5) {
                const uint32_t d = s.node(kDeviceDrive);
                s.wire(src, d);
                s.wire(d, out);
                s.wire(d, 99999);
            }
            if (c.shape == 6) {
                const uint32_t d = s.node(kDeviceDrive), src2 = s.node(kDeviceSource);
                s.wire(src, d);
                s.wire(d, out);
                (void)src2;
            }
            if (c.shape == 7) s.wire(src, out);
        }
        EXPECT_EQ(s.compile(), nullptr);
    }
}

// Nodes run in wire order, ties in document order; the chain is the factory's
// processors one after another, in place.
TEST(DeviceGraph, RunsTheFactorysProcessorsInWireOrder) {
    GraphSong s;
    const uint32_t out = s.node(kDeviceOutput);
    const uint32_t eq = s.node(kDeviceEq, {{2, 9.0f}, {10, -6.0f}});
    const uint32_t crush = s.node(kDeviceCrusher, {{0, 6.0f}, {1, 12000.0f}});
    const uint32_t src = s.node(kDeviceSource);
    s.wire(src, crush);
    s.wire(crush, eq);
    s.wire(eq, out);
    DeviceGraph* g = s.compile();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->nodeCount, 4u);
    const uint32_t expectOrder[] = {src, crush, eq, out};
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(uint32_t(g->nodes[k].id), expectOrder[k]);
    EXPECT_EQ(g->latency, 0u);

    // The same input through processors made apart by the factory, in that order.
    const uint32_t frames = 8 * kBlock;
    std::vector<std::vector<float>> in(2, std::vector<float>(frames));
    uint32_t seed = 1;
    for (auto& ch : in)
        for (float& x : ch) x = float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1u << 24) - 0.5f;
    int32_t channels = 0;
    const std::vector<float> got = runGraph(g, in, frames, &channels);
    ASSERT_EQ(channels, 2);

    Processor* procs[2] = {createProcessor(nullptr, kRate, *s.doc->patchById(crush)),
                           createProcessor(nullptr, kRate, *s.doc->patchById(eq))};
    std::vector<std::vector<float>> want = in;
    for (uint32_t done = 0; done < frames; done += kBlock)
        for (Processor* p : procs) {
            float* b[2] = {want[0].data() + done, want[1].data() + done};
            p->process(p->self, b, 2, kBlock);
        }
    for (uint32_t i = 0; i < frames; ++i) {
        ASSERT_EQ(got[i], want[0][i]) << i;
        ASSERT_EQ(got[frames + i], want[1][i]) << i;
    }
    for (Processor* p : procs) p->destroy(p->self);
    destroyDeviceGraph(g);
}

// A Mix fed by a path of known latency and a dry path delays the dry one so
// that both arrive together: an impulse comes out on the frame the latency gives.
TEST(DeviceGraph, MixInputsAreLinedUpByLatency) {
    for (int wetOnly = 0; wetOnly < 2; ++wetOnly) {
        SCOPED_TRACE(wetOnly ? "latent path" : "dry path");
        GraphSong s;
        const uint32_t src = s.node(kDeviceSource), clip = s.node(kDeviceClipper),
                       mix = s.node(kDeviceMix, {{0, wetOnly ? -60.0f : -6.0205999f}, {1, wetOnly ? 0.0f : -60.0f}}),
                       out = s.node(kDeviceOutput);
        s.wire(src, mix, 0, 0);
        s.wire(src, clip);
        s.wire(clip, mix, 0, 1);
        s.wire(mix, out);
        DeviceGraph* g = s.compile(1);
        ASSERT_NE(g, nullptr);
        const uint32_t lat = g->nodes[1].instance ? g->nodes[1].instance->latency : 0;
        ASSERT_GT(lat, 0u);
        EXPECT_EQ(g->latency, lat);
        const uint32_t frames = 4 * kBlock;
        std::vector<std::vector<float>> in(1, std::vector<float>(frames, 0.0f));
        in[0][5] = 0.25f;
        int32_t channels = 0;
        const std::vector<float> got = runGraph(g, in, frames, &channels);
        uint32_t peak = 0;
        for (uint32_t i = 0; i < frames; ++i)
            if (std::fabs(got[i]) > std::fabs(got[peak])) peak = i;
        EXPECT_EQ(peak, 5 + lat);
        if (!wetOnly) {
            // Dry at -6.02 dB: exactly half the impulse, nothing anywhere else.
            for (uint32_t i = 0; i < frames; ++i) EXPECT_NEAR(got[i], i == 5 + lat ? 0.125f : 0.0f, 1e-6f) << i;
        }
        destroyDeviceGraph(g);
    }
}

TEST(DeviceGraph, MixGainsFollowParameterChangesWithoutRecompiling) {
    GraphSong s;
    const uint32_t src = s.node(kDeviceSource), drive = s.node(kDeviceDrive, {}, true),
                   crush = s.node(kDeviceCrusher, {{0, 2.0f}, {1, 48000.0f}}), mix = s.node(kDeviceMix),
                   out = s.node(kDeviceOutput);
    s.wire(src, mix, 0, 0);
    s.wire(src, drive);
    s.wire(drive, mix, 0, 1);
    s.wire(mix, crush);
    s.wire(crush, out);
    DeviceGraph* g = s.compile(1);
    ASSERT_NE(g, nullptr);
    uint32_t mixAt = 0, crushAt = 0;
    for (uint32_t k = 0; k < g->nodeCount; ++k) {
        if (uint32_t(g->nodes[k].id) == mix) mixAt = k;
        if (uint32_t(g->nodes[k].id) == crush) crushAt = k;
    }
    std::vector<std::vector<float>> in(1, std::vector<float>(kBlock, 0.15f));
    int32_t channels = 0;
    // 0.15 + 0.15 = 0.3; two bits hold 0.5 (floor(0.3 x 2 + 0.5) / 2).
    EXPECT_FLOAT_EQ(runGraph(g, in, kBlock, &channels)[kBlock - 1], 0.5f);
    setNodeParameter(g, crushAt, 0, 3.0f);  // four levels: 0.25
    EXPECT_FLOAT_EQ(runGraph(g, in, kBlock, &channels)[kBlock - 1], 0.25f);
    setNodeParameter(g, mixAt, 1, -60.0f);  // the second input off: 0.15 -> 0.25
    EXPECT_EQ(g->nodes[mixAt].gains[1], 0.0f);
    setNodeParameter(g, mixAt, 16, 12.0f);  // no such input
    setNodeParameter(g, 64, 0, 1.0f);       // no such node
    setNodeParameter(g, crushAt, 3, 0.0f);  // dry
    EXPECT_FLOAT_EQ(runGraph(g, in, kBlock, &channels)[kBlock - 1], 0.15f);
    setNodeParameter(g, mixAt, 0, 6.0205999f);
    EXPECT_NEAR(runGraph(g, in, kBlock, &channels)[kBlock - 1], 0.3f, 1e-6f);
    destroyDeviceGraph(g);
}

// A drum track takes one stereo input per stem; a mix input wired from
// Source port p hears stem p, and a port past the stems is silent.
TEST(DeviceGraph, DrumStemsReachMixInputsByPort) {
    GraphSong s;
    const uint32_t kit = s.doc->addDrumTrack("Drums", 0);
    const uint32_t src = s.node(kDeviceSource, {}, false, kit), crush = s.node(kDeviceCrusher, {{3, 0.0f}}, false, kit),
                   mix = s.node(kDeviceMix, {}, false, kit), out = s.node(kDeviceOutput, {}, false, kit);
    s.wire(src, mix, 3, 0, kit);
    s.wire(src, mix, 12, 1, kit);
    s.wire(mix, crush, 0, 0, kit);
    s.wire(crush, out, 0, 0, kit);
    DeviceGraph* g = s.compile(2, kit);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->stemCount, 8u);  // grouped stems unless the source asks for detailed ones
    ASSERT_NE(g->stemBlock, nullptr);
    std::vector<std::vector<float>> in(16, std::vector<float>(kBlock, 0.0f));
    for (uint32_t k = 0; k < 16; ++k) std::fill(in[k].begin(), in[k].end(), 0.01f * float(k + 1));
    int32_t channels = 0;
    const std::vector<float> got = runGraph(g, in, kBlock, &channels);
    ASSERT_EQ(channels, 2);
    EXPECT_FLOAT_EQ(got[0], 0.07f);           // stem 3 left: input 2 x 3 + 0
    EXPECT_FLOAT_EQ(got[kBlock], 0.08f);      // stem 3 right
    destroyDeviceGraph(g);
}

TEST(DeviceGraph, FingerprintFollowsStructureNotOrdinaryParameters) {
    GraphSong s;
    const uint32_t src = s.node(kDeviceSource), drive = s.node(kDeviceDrive), out = s.node(kDeviceOutput);
    s.wire(src, drive);
    s.wire(drive, out);
    const uint64_t base = graphFingerprint(&s.doc.d, int32_t(s.owner), 2);
    EXPECT_NE(base, graphFingerprint(&s.doc.d, int32_t(s.owner), 1));
    PatchNode n = *s.doc->patchById(drive);
    n.params[0] = 17.0f;
    putRow(&s.doc.d, kRecordPatchNode, n);
    EXPECT_EQ(base, graphFingerprint(&s.doc.d, int32_t(s.owner), 2));
    n.bypass = 1;
    putRow(&s.doc.d, kRecordPatchNode, n);
    EXPECT_NE(base, graphFingerprint(&s.doc.d, int32_t(s.owner), 2));
}

// An impulse node convolves with its record, scaled to unit energy: a click
// in gives the response out. Response {3, 0, -4} has energy 25, so 0.6, 0, -0.8.
TEST(DeviceGraph, ImpulseNodePlaysItsRecord) {
    GraphSong s;
    const float response[] = {3.0f, 0.0f, -4.0f};
    int error = 0;
    const uint32_t id = addImpulseResponse(&s.doc->impulses, "Cab", response, 3, 1, kRate, 0, &error, 0, 0, "");
    ASSERT_NE(id, 0u) << error;
    DeviceGraph* g = s.impulseChain(float(id));
    ASSERT_NE(g, nullptr);
    std::vector<float> click(kBlock * 2, 0.0f);
    click[5] = 1.0f;
    int32_t channels = 0;
    const std::vector<float> y = runGraph(g, {click}, kBlock * 2, &channels);
    ASSERT_EQ(channels, 1);
    for (uint32_t i = 0; i < kBlock * 2; ++i) {
        const float expect = i == 5 ? 0.6f : i == 7 ? -0.8f : 0.0f;
        EXPECT_NEAR(y[i], expect, 1e-5f) << i;
    }
    destroyDeviceGraph(g);
}

// A record whose samples are not on this machine plays its stand-in cabinet
// (unit energy as well); an id the bank lacks leaves the node transparent.
TEST(DeviceGraph, ImpulseRecordWithoutSamplesPlaysItsStandIn) {
    for (uint8_t standIn = 1; standIn <= kSyntheticCabinets; ++standIn) {
        SCOPED_TRACE(int(standIn));
        GraphSong s;
        const uint32_t id = addImpulseFromCache(&s.doc->impulses, "Away", "0123456789abcdef0123456789abcdef", 4800,
                                                kRate, 0, 0, 0);
        ASSERT_NE(id, 0u);
        ImpulseRecord* r = MediaSources::byId(&s.doc->impulses, id);
        ASSERT_EQ(r->samples, nullptr);
        r->standIn = standIn;
        DeviceGraph* g = s.impulseChain(float(id));
        ASSERT_NE(g, nullptr);
        uint32_t length = 0;
        const float* cab = syntheticCabinetImpulse(standIn - 1u, 0, 1, &length);
        ASSERT_GT(length, 0u);
        double energy = 0.0;
        for (uint32_t i = 0; i < length; ++i) energy += double(cab[i]) * cab[i];
        const uint32_t frames = kBlock * 4;
        std::vector<float> click(frames, 0.0f);
        click[0] = 1.0f;
        int32_t channels = 0;
        const std::vector<float> y = runGraph(g, {click}, frames, &channels);
        for (uint32_t i = 0; i < frames && i < length; ++i)
            EXPECT_NEAR(y[i], cab[i] / std::sqrt(energy), 1e-4) << i;
        destroyDeviceGraph(g);
    }
    GraphSong s;
    DeviceGraph* g = s.impulseChain(77.0f);
    ASSERT_NE(g, nullptr);
    std::vector<float> ramp(kBlock);
    for (uint32_t i = 0; i < kBlock; ++i) ramp[i] = float(i) / kBlock;
    int32_t channels = 0;
    EXPECT_EQ(runGraph(g, {ramp}, kBlock, &channels), ramp);
    destroyDeviceGraph(g);
}

TEST(DeviceGraph, FingerprintFollowsTheImpulseAndCaptureRecords) {
    GraphSong s;
    const uint32_t id = addImpulseFromCache(&s.doc->impulses, "Away", "0123456789abcdef0123456789abcdef", 4800,
                                            kRate, 0, 0, 0);
    const uint32_t cap = addCaptureRef(&s.doc->captures, "Amp", "fedcba9876543210fedcba9876543210", 100, 0, 0, 0);
    ASSERT_NE(cap, 0u);
    const uint32_t src = s.node(kDeviceSource), ir = s.node(kDeviceImpulse, {{0, float(id)}}),
                   amp = s.node(kDeviceCapture, {{0, float(cap)}}), out = s.node(kDeviceOutput);
    s.wire(src, ir);
    s.wire(ir, amp);
    s.wire(amp, out);
    auto print = [&] { return graphFingerprint(&s.doc.d, int32_t(s.owner), 2); };
    ImpulseRecord* r = MediaSources::byId(&s.doc->impulses, id);
    CaptureRecord* c = MediaSources::byId(&s.doc->captures, cap);
    const uint64_t base = print();
    r->standIn = uint8_t(r->standIn == 2 ? 3 : 2);
    const uint64_t otherStandIn = print();
    EXPECT_NE(otherStandIn, base) << "stand-in of a record without samples";
    // Samples arriving change it; after that the stand-in no longer counts, the frame count does.
    std::vector<float> samples(100, 0.5f);
    r->samples = samples.data();
    r->frames = 100;
    const uint64_t held = print();
    EXPECT_NE(held, otherStandIn);
    r->standIn = 4;
    EXPECT_EQ(print(), held);
    r->frames = 99;
    EXPECT_NE(print(), held);
    r->samples = nullptr;
    r->frames = 4800;
    r->standIn = uint8_t(r->standIn == 2 ? 3 : 2);
    const uint64_t before = print();
    c->standIn = uint8_t(c->standIn == 5 ? 6 : 5);
    EXPECT_NE(print(), before) << "the capture's stand-in";
}

// A capture node gets the capture device with its record's stand-in voicing.
TEST(DeviceGraph, CaptureNodeGetsItsRecord) {
    GraphSong s;
    const uint32_t cap = addCaptureRef(&s.doc->captures, "Amp", "fedcba9876543210fedcba9876543210", 100, 0, 0, 0);
    MediaSources::byId(&s.doc->captures, cap)->standIn = 3;
    const uint32_t src = s.node(kDeviceSource), amp = s.node(kDeviceCapture, {{0, float(cap)}}),
                   out = s.node(kDeviceOutput);
    s.wire(src, amp);
    s.wire(amp, out);
    DeviceGraph* g = s.compile(2);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->nodes[1].kind, kDeviceCapture);
    ASSERT_NE(g->nodes[1].instance, nullptr);
    EXPECT_NE(static_cast<CaptureDevice*>(g->nodes[1].instance->self)->standInAmp, nullptr);
    destroyDeviceGraph(g);
}

}  // namespace
}  // namespace kv
